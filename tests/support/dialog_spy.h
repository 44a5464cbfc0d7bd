#pragma once

#include <QList>
#include <QString>

#include "components/dos_dialog.h"

// Records every dialog shown while it lives and answers it at once, without
// showing it. Confirmations get the scripted answers in order, then the
// default answer.
//
//   DialogSpy spy;                       // every confirm answers yes
//   spy.answerNext(DosDialog::Answer::No);
//   ... drive the screen ...
//   EXPECT_EQ(spy.last().message, "Exception: ...");
class DialogSpy {
public:
    explicit DialogSpy(DosDialog::Answer defaultConfirm = DosDialog::Answer::Yes);
    ~DialogSpy();
    DialogSpy(const DialogSpy&) = delete;
    DialogSpy& operator=(const DialogSpy&) = delete;

    void answerNext(DosDialog::Answer answer);

    const QList<DosDialog::Record>& records() const { return records_; }
    int count() const { return int(records_.size()); }
    int count(DosDialog::Kind kind) const;
    bool empty() const { return records_.isEmpty(); }
    // The last dialog shown (asserts one was).
    const DosDialog::Record& last() const;
    // The last dialog of that kind, or null.
    const DosDialog::Record* last(DosDialog::Kind kind) const;
    void clear() { records_.clear(); }

private:
    QList<DosDialog::Record> records_;
    QList<DosDialog::Answer> script_;
    DosDialog::Answer default_;
};
