/*
 * Installs a DosDialog hook that captures this object, logs each record and returns an answer,
 * until the destructor clears the hook.
 */
#include "dialog_spy.h"
DialogSpy::DialogSpy(DosDialog::Answer d)
    : default_(d)
{
    DosDialog::setTestHook([this](const DosDialog::Record& r) -> std::optional<DosDialog::Answer> {
        records_.append(r);
        if (r.kind != DosDialog::Kind::Confirm)
            return DosDialog::Answer::None;
        // Only confirmations use up the script: after answerNext(No), two confirmations get No,
        // then default_.
        return script_.isEmpty() ? default_ : script_.takeFirst();
    });
}
DialogSpy::~DialogSpy()
{
    DosDialog::setTestHook({});
}
void DialogSpy::answerNext(DosDialog::Answer a)
{
    script_.append(a);
}
int DialogSpy::count(DosDialog::Kind k) const
{
    int n = 0;
    for (const auto& r : records_)
        n += r.kind == k;
    return n;
}
const DosDialog::Record& DialogSpy::last() const
{
    Q_ASSERT(!records_.isEmpty());
    return records_.last();
}
const DosDialog::Record* DialogSpy::last(DosDialog::Kind k) const
{
    // Searches from the newest record. The pointer refers into records_, so clear() or a later
    // dialog can invalidate it.
    for (auto it = records_.rbegin(); it != records_.rend(); ++it)
        if (it->kind == k)
            return &*it;
    return nullptr;
}
