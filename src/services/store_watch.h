#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <memory>

class ChangeListener;

// Tells the interface when other seats changed the shared server store, so
// that the open lists reload by themselves.
//
// On the server it listens to the store's change notifications (a
// connection of its own, never blocking the interface thread), gathers
// those arriving close together and emits changed() with the tables
// written. When its connection drops it tries again on a timer, waiting
// longer each time, and once back reports every table changed (it may have
// missed some). A restore made on another seat emits restored() instead.
// When the accounts change and the signed-in user is no longer an active
// account, it signs the session out and emits sessionEnded(). On the file
// (one seat) it does nothing.
class StoreWatch : public QObject {
    Q_OBJECT
public:
    static StoreWatch& instance();

    // Follows the store in use: starts watching the server once its
    // connection is open (again when the server changed), stops on the
    // file. Cheap: called whenever the screen changes.
    void follow();
    void stop();
    bool isWatching() const;

    // Every table the lists show: what changed() carries after a
    // reconnection.
    static const QSet<QString>& everything();
    // Whether changed tables include one of these.
    static bool touches(const QSet<QString>& changed, const QSet<QString>& shown) { return changed.intersects(shown); }

    // How long notifications are gathered before changed() (milliseconds).
    static constexpr int gatherMs = 150;
    // The waits before trying the connection again (doubling).
    static constexpr int firstRetryMs = 1000;
    static constexpr int maxRetryMs = 30000;

signals:
    void changed(const QSet<QString>& tables);
    void restored();
    void sessionEnded();

private:
    StoreWatch();
    ~StoreWatch() override;
    void start(const QString& conninfo);
    void onNotified(const QString& payload);
    void onListening();
    void onLost();
    void emitChanges();
    void checkSignedInUser();

    std::unique_ptr<ChangeListener> listener_;
    QString conninfo_;
    QSet<QString> pending_;
    QTimer gather_;
    QTimer retry_;
    int retryMs_ = firstRetryMs;
    bool missed_ = false;
};
