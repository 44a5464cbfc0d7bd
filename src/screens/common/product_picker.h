#pragma once

#include <QString>

class DosForm;

namespace ProductPicker {

// The product code field of a form: F5 opens the catalogue by name (code and
// name), read as it is shown whatever its size, on the product the field
// names; beside the field, the name of the product whose code it holds
// (upper-cased, as it is saved), "introuvable" for a code that names none.
void attach(DosForm* form, const QString& label);

} // namespace ProductPicker
