#pragma once

#include <QString>
#include <optional>

// The open-file dialog for a CSV file to import: the installed file
// dialogs' own when they have one (the Windows dialog), the toolkit's
// otherwise. The window is brought back afterwards in every case. None when
// nothing was chosen.
namespace ImportFilePicker {
std::optional<QString> pick();
}
