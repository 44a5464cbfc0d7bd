#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "components/dos_pick_list.h"

class DosOverlay;

// A modal list of paths (the removable drives), on the kit's pick list: Up
// and Down move the selection (no wrap), Enter returns the selected path,
// Escape returns none.
class PathPickDialog : public DosPickList {
    Q_OBJECT
public:
    static constexpr int boxWidth = 520;

    // Shows the list over the window of `context` and returns when closed.
    static std::optional<QString> pick(QWidget* context, const QString& title, const QStringList& paths);
    // Shows it and returns at once; `done` gets the answer (screenshots, tests).
    static DosOverlay* open(QWidget* context, const QString& title, const QStringList& paths,
        std::function<void(std::optional<QString>)> done = {});

    PathPickDialog(const QString& title, const QStringList& paths, QWidget* parent = nullptr);

    int selectedIndex() const;
    QStringList paths() const { return paths_; }

private:
    QStringList paths_;
};
