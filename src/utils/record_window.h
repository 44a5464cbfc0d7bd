#pragma once

#include <QHash>
#include <QList>
#include <functional>
#include <optional>

// The records behind a long table, read as they are shown: the ordered ids
// of the rows (8 bytes a row) and a bounded cache of records, filled a
// window at a time around the row asked for. `Record` has an
// `std::optional<qint64> id`.
template<class Record> class RecordWindow {
public:
    // Reads the records of these ids (any order, missing ones left out).
    // May throw; the rows then stay blank until a later read succeeds.
    using Reader = std::function<QList<Record>(const QList<qint64>&)>;

    // Records kept for painting; a table shows a few dozen rows at a time.
    static constexpr int cacheLimit = 4096;
    static constexpr int windowBefore = 32;
    static constexpr int windowAfter = 96;

    explicit RecordWindow(Reader read)
        : read_(std::move(read))
    {
    }

    // The ids, in row order; callers change them and then clear() when the
    // records they read may be stale.
    QList<qint64>& ids() { return ids_; }
    const QList<qint64>& ids() const { return ids_; }
    int count() const { return int(ids_.size()); }
    void clear() { cache_.clear(); }

    std::optional<qint64> idAt(int index) const
    {
        if (index < 0 || index >= ids_.size())
            return std::nullopt;
        return ids_[index];
    }

    std::optional<int> indexOfId(qint64 id) const
    {
        const qsizetype at = ids_.indexOf(id);
        return at < 0 ? std::nullopt : std::optional<int>(int(at));
    }

    std::optional<Record> at(int index)
    {
        const std::optional<qint64> id = idAt(index);
        if (!id)
            return std::nullopt;
        if (!cache_.contains(*id))
            fetchAround(index);
        const auto it = cache_.constFind(*id);
        if (it == cache_.constEnd())
            return std::nullopt;
        return *it;
    }

    // A record read again (nothing: it is gone).
    void put(qint64 id, std::optional<Record> record)
    {
        if (record)
            cache_.insert(id, std::move(*record));
        else
            cache_.remove(id);
    }

private:
    void fetchAround(int index)
    {
        if (cache_.size() > cacheLimit)
            cache_.clear();
        const int from = qMax(0, index - windowBefore);
        const int to = qMin(count(), index + windowAfter);
        QList<qint64> wanted;
        wanted.reserve(to - from);
        for (int i = from; i < to; ++i)
            if (!cache_.contains(ids_[i]))
                wanted.append(ids_[i]);
        try {
            for (Record& r : read_(wanted))
                cache_.insert(r.id.value_or(0), std::move(r));
        } catch (const std::exception&) {
            // the rows stay blank until the next read succeeds
        }
    }

    Reader read_;
    QList<qint64> ids_;
    QHash<qint64, Record> cache_;
};
