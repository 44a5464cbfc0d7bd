#include "services/store_watch.h"

#include <QStringList>
#include <optional>
#include <utility>

#include "database/change_listener.h"
#include "database/database_helper.h"
#include "database/pg_db.h"
#include "services/auth_service.h"

StoreWatch& StoreWatch::instance()
{
    static StoreWatch* watch = new StoreWatch; // lives as long as the program
    return *watch;
}

StoreWatch::StoreWatch()
{
    gather_.setSingleShot(true);
    gather_.setInterval(gatherMs);
    connect(&gather_, &QTimer::timeout, this, &StoreWatch::emitChanges);
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (listener_)
            listener_->start();
    });
}

StoreWatch::~StoreWatch() = default;

const QSet<QString>& StoreWatch::everything()
{
    static const QSet<QString> all = [] {
        QSet<QString> names;
        for (const char* name : { "categories", "company_logo", "company_settings", "customers", "order_events",
                 "product_batches", "products", "purchase_order_lines", "purchase_orders", "sales_order_lines",
                 "sales_orders", "stock_movement_lots", "stock_movements", "stock_transfers", "suppliers", "users",
                 "warehouse_stock", "warehouses" })
            names.insert(QString::fromLatin1(name));
        return names;
    }();
    return all;
}

bool StoreWatch::isWatching() const
{
    return listener_ != nullptr;
}

void StoreWatch::follow()
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    if (!helper.usesServer()) {
        stop();
        return;
    }
    if (listener_ && conninfo_ == helper.serverConnection())
        return;
    if (helper.isOpen())
        start(helper.serverConnection());
}

void StoreWatch::start(const QString& conninfo)
{
    stop();
    conninfo_ = conninfo;
    listener_ = std::make_unique<ChangeListener>(conninfo, &ChangeListener::mainConnectionPid);
    connect(listener_.get(), &ChangeListener::notified, this, &StoreWatch::onNotified);
    connect(listener_.get(), &ChangeListener::listening, this, &StoreWatch::onListening);
    connect(listener_.get(), &ChangeListener::lost, this, &StoreWatch::onLost);
    retryMs_ = firstRetryMs;
    missed_ = false;
    listener_->start();
}

void StoreWatch::stop()
{
    retry_.stop();
    gather_.stop();
    pending_.clear();
    if (listener_) {
        listener_->disconnect(this);
        listener_.release()->deleteLater(); // may be in one of its own signals
    }
    conninfo_.clear();
}

void StoreWatch::onNotified(const QString& payload)
{
    if (payload == QLatin1String(PgDb::restorePayload)) {
        // Everything is new: the lists reload with the sign-in that follows.
        gather_.stop();
        pending_.clear();
        emit restored();
        return;
    }
    for (const QString& table : payload.split(QLatin1Char(','), Qt::SkipEmptyParts))
        pending_.insert(table);
    if (!gather_.isActive())
        gather_.start();
}

void StoreWatch::onListening()
{
    retryMs_ = firstRetryMs;
    if (!missed_)
        return;
    // Whatever happened while the connection was down went unheard.
    missed_ = false;
    pending_.unite(everything());
    if (!gather_.isActive())
        gather_.start();
}

void StoreWatch::onLost()
{
    missed_ = true;
    retry_.start(retryMs_);
    retryMs_ = qMin(retryMs_ * 2, maxRetryMs);
}

void StoreWatch::emitChanges()
{
    const QSet<QString> tables = std::exchange(pending_, {});
    if (tables.isEmpty())
        return;
    if (tables.contains(QStringLiteral("users")))
        checkSignedInUser();
    emit changed(tables);
}

void StoreWatch::checkSignedInUser()
{
    AuthService& auth = AuthService::instance();
    const auto user = auth.currentUser();
    if (!user || !user->id)
        return;
    std::optional<AppUser> stored;
    try {
        stored = DatabaseHelper::instance().getUserById(*user->id);
    } catch (const DatabaseError&) {
        return; // the server is away: the next write says so
    }
    if (stored && stored->active)
        return;
    auth.logout();
    emit sessionEnded();
}
