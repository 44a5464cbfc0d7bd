#pragma once

#include <QString>
#include <functional>

#include "platform/background_work.h"

class DosScreen;

// Long work started from a screen (an export, an import, a report): it runs
// off the interface thread, so the window keeps drawing; the screen's status
// band shows how far it is, and Escape stops it.
//
//   const bool done = LongWork::run(frame_, "Export", "produits",
//       [&](BackgroundWork::Progress& p) { service.exportProducts(path, p); });
//   if (!done) ... // Escape: the work undid what it started
namespace LongWork {

// Returns false when the user pressed Escape and the work stopped (it threw
// Cancelled); its other exceptions pass through. The status band shows the
// progress line and "ECHAP : Annuler" while the work runs, then its own lines
// again. `expectedTotal`, when known before the work starts, is shown from
// the first line on.
bool run(DosScreen* screen, const QString& what, const QString& unit,
    const std::function<void(BackgroundWork::Progress&)>& work, qint64 expectedTotal = 0);

// "Export : 420 000 / 1 000 000 produits…", or without the total while it is
// not known ("Export : 420 000 produits…").
QString progressLine(const QString& what, qint64 done, qint64 total, const QString& unit);

inline const QString cancelHint = QStringLiteral("ECHAP : Annuler");

}
