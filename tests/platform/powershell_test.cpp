/*
 * Runs the PowerShell dialogs and the drive list against a fake powershell.exe, a shell script
 * found first on PATH. A test sets the canned answer with respond, calls the class under test,
 * then checks both the value returned and the arguments the script recorded. The helpers unquote
 * and assigned read quoted values back out of the generated script, so tests compare what
 * PowerShell would see and not the escaped text. One test uses a program name that does not exist,
 * to check that its absence ends in empty results.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "platform/powershell.h"
#include "platform/powershell_file_dialogs.h"
#include "platform/removable_drives.h"

namespace {

// A stand-in "powershell.exe" placed first on PATH: it records its
// arguments (NUL-separated) and prints the canned output with the canned
// exit code.
class FakePowerShellProgram {
public:
    // PATH is saved before the constructor changes it. The colon and the shell script below tie
    // this class to Unix systems.
    FakePowerShellProgram()
        : oldPath_(qgetenv("PATH"))
    {
        qputenv("PATH", QDir::toNativeSeparators(dir_.path()).toLocal8Bit() + ":" + oldPath_);
        respond("", 0);
    }
    // PATH is put back before the temporary folder is removed with the members, so it does not go
    // on pointing to a folder that is gone.
    ~FakePowerShellProgram() { qputenv("PATH", oldPath_); }

    // Has to be called before each run that needs a fresh answer; it also forgets the arguments of
    // the run before.
    void respond(const QByteArray& output, int exitCode)
    {
        // The output goes into a file of its own that the script prints with cat. Quotes, line
        // ends or a byte order mark therefore reach the caller unchanged, without any escaping for
        // the shell.
        QFile out(dir_.filePath("output"));
        out.open(QIODevice::WriteOnly);
        out.write(output);
        out.close();
        QFile script(dir_.filePath("powershell.exe"));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
            + dir_.filePath("args").toLocal8Bit()
            + "'\n"
              "cat '"
            + dir_.filePath("output").toLocal8Bit()
            + "'\n"
              "exit "
            + QByteArray::number(exitCode) + "\n");
        // Closing writes out what is still buffered, so the script is complete before it can be
        // started.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Without this, a run that did not start would seem to have received the arguments of an
        // earlier one.
        QFile::remove(dir_.filePath("args"));
    }

    // The arguments of the last run; empty when it did not run.
    QStringList arguments() const
    {
        QFile file(dir_.filePath("args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        // Each argument is followed by a NUL, so two arguments split into three pieces, the last
        // one empty. An argument may itself contain line breaks, as the scripts do.
        for (const QByteArray& a : file.readAll().split('\0'))
            args << QString::fromUtf8(a);
        args.removeLast(); // after the last separator
        return args;
    }

    // The script is the sixth argument, after the five fixed options. With another number of
    // arguments the result is empty, and comparisons with it fail.
    QString script() const
    {
        const QStringList args = arguments();
        return args.size() == 6 ? args.last() : QString();
    }

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

// The characters PowerShell's tokenizer takes for a single quote: the ASCII
// one and the four typographic ones.
bool isQuote(QChar c)
{
    return c == '\'' || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) || c == QChar(0x201B);
}

// Reads back a PowerShell single-quoted string as PowerShell does: any quote
// character opens and closes it, and inside, a quote followed by another
// one stands for that second one. None when a lone quote would end it early.
std::optional<QString> unquote(const QString& literal)
{
    // Two characters are the least a literal can have; a single quote mark would otherwise serve
    // as both its ends.
    if (literal.size() < 2 || !isQuote(literal.front()) || !isQuote(literal.back()))
        return std::nullopt;
    const QString inner = literal.mid(1, literal.size() - 2);
    QString value;
    for (int i = 0; i < inner.size(); ++i) {
        // The first quote of a pair is skipped and the second kept, so O''Brien gives O'Brien. The
        // two need not be of the same kind. A quote with no other quote after it would have ended
        // the string, which gives none.
        if (isQuote(inner[i])) {
            if (i + 1 >= inner.size() || !isQuote(inner[i + 1]))
                return std::nullopt;
            ++i;
        }
        value += inner[i];
    }
    return value;
}

// The value a script assigns to `$dialog.<property>`, read back from its
// quoted literal.
std::optional<QString> assigned(const QString& script, const QString& property)
{
    // Lines are trimmed first, so the indentation of the script does not matter, and the first
    // assignment found is the one returned.
    const QString prefix = "$dialog." + property + " = ";
    for (QString line : script.split('\n')) {
        line = line.trimmed();
        if (line.startsWith(prefix))
            return unquote(line.mid(prefix.size()));
    }
    return std::nullopt;
}

using Picker = std::function<std::optional<QString>(PowerShellFileDialogs&)>;

// One row per dialog: how to open it, and the class and property names its script must use.
struct DialogCase {
    const char* name;
    Picker pick;
    const char* dialogClass;
    const char* titleProperty;
    const char* title;
    const char* filter; // none for the folder browser
    const char* pathProperty;
};

// The folder browser differs from the file dialogs: its title goes into Description, its result
// comes from SelectedPath, and it has no filter.
const DialogCase dialogCases[] = {
    { "logo", [](PowerShellFileDialogs& d) { return d.pickImagePath(); }, "OpenFileDialog", "Title", "Logo societe",
        "Images|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.webp|Tous|*.*", "FileName" },
    { "csv", [](PowerShellFileDialogs& d) { return d.pickSavePath("C:\\Docs", "x.csv"); }, "SaveFileDialog", "Title",
        "Enregistrer export CSV TAVLO", "CSV (*.csv)|*.csv|Tous (*.*)|*.*", "FileName" },
    { "folder", [](PowerShellFileDialogs& d) { return d.pickFolder(); }, "FolderBrowserDialog", "Description",
        "Choisir le dossier de sauvegarde TAVLO", nullptr, "SelectedPath" },
    { "backup", [](PowerShellFileDialogs& d) { return d.pickBackupFile(); }, "OpenFileDialog", "Title",
        "Restaurer une sauvegarde TAVLO", "Base TAVLO|*.db|Tous|*.*", "FileName" },
};

TEST(PowerShellFileDialogs, StartsPowerShellWithTheSixArgumentsAndTheDialogScript)
{
    FakePowerShellProgram ps;
    PowerShellFileDialogs dialogs;
    for (const DialogCase& c : dialogCases) {
        SCOPED_TRACE(c.name);
        ps.respond("C:\\chosen", 0);
        EXPECT_EQ(c.pick(dialogs), QString("C:\\chosen"));

        // Read after the pick, since the recorded arguments belong to the latest run. Stopping on
        // a wrong count protects the access to the sixth one below.
        const QStringList args = ps.arguments();
        ASSERT_EQ(args.size(), 6);
        EXPECT_EQ(
            args.mid(0, 5), QStringList({ "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command" }));
        const QString script = args[5];
        EXPECT_TRUE(script.contains("Add-Type -AssemblyName System.Windows.Forms"));
        EXPECT_TRUE(script.contains(QString("New-Object System.Windows.Forms.") + c.dialogClass));
        EXPECT_EQ(assigned(script, c.titleProperty), QString(c.title));
        if (c.filter) {
            EXPECT_EQ(assigned(script, "Filter"), QString(c.filter));
        }
        // The hidden owner form parents the dialog and is closed in every case.
        for (const char* part : { "$owner.TopMost = $true", "$owner.ShowInTaskbar = $false", "$owner.Opacity = 0",
                 "Point(-10000, -10000)", "ShowDialog($owner)" })
            EXPECT_TRUE(script.contains(part)) << part;
        // The position in the text shows that the owner form is disposed of in the finally part,
        // which runs after an error as well.
        EXPECT_GT(script.indexOf("$owner.Dispose()"), script.indexOf("finally"));
        EXPECT_TRUE(script.contains(QString("[Console]::Out.Write($dialog.") + c.pathProperty + ")"));
        // The cancel marker belongs to the save dialog's script alone; the other three must not
        // contain it.
        EXPECT_EQ(script.contains("__CANCELLED__"), QString(c.name) == "csv");
    }
}

TEST(PowerShellFileDialogs, SaveDialogValuesCannotEndTheirQuotedString)
{
    FakePowerShellProgram ps;
    PowerShellFileDialogs dialogs;
    // The values try to close the quoted string early, some with commands after the quote. If one
    // succeeded, assigned would find a lone quote or a different value.
    const QStringList values = {
        "C:\\Users\\O'Brien\\Documents",
        "'",
        "''",
        "x'; Remove-Item -Recurse C:\\; '",
        "C:\\Données\\été",
        // PowerShell also ends the string on the typographic quotes.
        QString::fromUtf8("C:\\Users\\Zoé\\OneDrive - L’Atelier\\Documents"),
        QString::fromUtf8("x‘; Remove-Item -Recurse C:\\; ‘"),
        QString::fromUtf8("x’); Start-Process calc; (’"),
        QString::fromUtf8("‚‛’‘'"),
        QString::fromUtf8("’"),
    };
    for (const QString& v : values) {
        SCOPED_TRACE(v.toStdString());
        // The answer does not matter here, because the test looks at the script that was sent.
        ps.respond("__CANCELLED__", 0);
        dialogs.pickSavePath(v, v + ".csv");
        EXPECT_EQ(assigned(ps.script(), "InitialDirectory"), v);
        EXPECT_EQ(assigned(ps.script(), "FileName"), v + ".csv");
    }
}

TEST(PowerShell, QuotedDoublesEveryKindOfSingleQuoteAsItself)
{
    // Each quote is doubled with its own kind, so a typographic one is not turned into an ASCII
    // one and the path stays the same.
    const struct {
        QString value;
        QString literal;
    } cases[] = {
        { "", "''" },
        { "C:\\Docs", "'C:\\Docs'" },
        { "O'Brien", "'O''Brien'" },
        { QString::fromUtf8("L’Atelier"), QString::fromUtf8("'L’’Atelier'") },
        { QString::fromUtf8("‘a’ ‚b‛"), QString::fromUtf8("'‘‘a’’ ‚‚b‛‛'") },
        // Double quotes and $ mean nothing between single quotes.
        { "\"$env:USERNAME\" `n", "'\"$env:USERNAME\" `n'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(PowerShell::quoted(c.value), c.literal);
        // Also tests the unquote helper on known literals, as other tests rely on it.
        EXPECT_EQ(unquote(c.literal), c.value);
    }
}

TEST(PowerShellFileDialogs, OutputContract)
{
    // The save dialog has its own column because it alone tells a cancel from a failure.
    struct Case {
        QByteArray output;
        int exitCode;
        std::optional<QString> save;
        std::optional<QString> other; // folder, backup file and logo
    };
    // A cancelled save gives an empty string, while no output or a non-zero exit code gives none,
    // even if a path was printed. The other dialogs do not know the marker and return it like any
    // text. Space around a path is trimmed, the space inside "b c.db" stays, and a leading byte
    // order mark is dropped. That literal is in two parts because the C after \xBF would be read
    // as another hexadecimal digit.
    const Case cases[] = {
        { "C:\\out\\a.csv", 0, "C:\\out\\a.csv", "C:\\out\\a.csv" },
        { "\r\n  D:\\b c.db \r\n\r\n", 0, "D:\\b c.db", "D:\\b c.db" },
        { "__CANCELLED__", 0, QString(""), "__CANCELLED__" },
        { "\n__CANCELLED__\r\n", 0, QString(""), "__CANCELLED__" },
        { "", 0, std::nullopt, std::nullopt },
        { "  \r\n", 0, std::nullopt, std::nullopt },
        { "C:\\out\\a.csv", 1, std::nullopt, std::nullopt },
        { "\xEF\xBB\xBF"
          "C:\\Données\\é.db",
            0, "C:\\Données\\é.db", "C:\\Données\\é.db" },
    };
    FakePowerShellProgram ps;
    PowerShellFileDialogs dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        ps.respond(c.output, c.exitCode);
        EXPECT_EQ(dialogs.pickSavePath("C:\\", "a.csv"), c.save);
        EXPECT_EQ(dialogs.pickFolder(), c.other);
        EXPECT_EQ(dialogs.pickBackupFile(), c.other);
        EXPECT_EQ(dialogs.pickImagePath(), c.other);
    }
}

TEST(PowerShellFileDialogs, MissingPowerShellGivesNoneAtOnce)
{
    // No fake program is set up here, and the name is one that should not be found on PATH.
    PowerShellFileDialogs dialogs(PowerShell("tavlo-missing-powershell.exe"));
    EXPECT_FALSE(PowerShell("tavlo-missing-powershell.exe").isAvailable());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dialogs.pickSavePath("/tmp", "a.csv"), std::nullopt);
    EXPECT_EQ(dialogs.pickFolder(), std::nullopt);
    EXPECT_EQ(dialogs.pickBackupFile(), std::nullopt);
    EXPECT_EQ(dialogs.pickImagePath(), std::nullopt);
    // Bounds the four calls together: a program that cannot start must be noticed without sitting
    // out a long wait.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(PowerShellRemovableDrives(PowerShell("tavlo-missing-powershell.exe")).list().isEmpty());
}

TEST(PowerShellFileDialogs, ToolkitLogoPickerIsTheFallbackWhenGiven)
{
    // Without a toolkit function there is nothing to fall back on, and the result is none. With
    // one, its path comes back although PowerShell is missing.
    PowerShellFileDialogs without(PowerShell("tavlo-missing-powershell.exe"));
    EXPECT_EQ(without.pickImagePathWithToolkit(), std::nullopt);
    PowerShellFileDialogs with(
        PowerShell("tavlo-missing-powershell.exe"), [] { return std::optional<QString>("/img/logo.png"); });
    EXPECT_EQ(with.pickImagePathWithToolkit(), QString("/img/logo.png"));
}

TEST(PowerShellRemovableDrives, ListsTheDrivesPowerShellPrints)
{
    struct Case {
        QByteArray output;
        int exitCode;
        QStringList drives;
    };
    // Blank lines are skipped and spaces trimmed. "E:" gains a backslash to become a root path,
    // while "H:\" keeps the one it has. After a non-zero exit code the printed drives are ignored.
    const Case cases[] = {
        { "E:\r\nF:\r\n", 0, { "E:\\", "F:\\" } },
        { "\n  G:  \n\r\nH:\\\n", 0, { "G:\\", "H:\\" } },
        { "", 0, {} },
        { "E:\r\n", 1, {} },
    };
    FakePowerShellProgram ps;
    PowerShellRemovableDrives drives;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        ps.respond(c.output, c.exitCode);
        EXPECT_EQ(drives.list(), c.drives);
        // Checked before the script, which would come back empty with another number of arguments.
        ASSERT_EQ(ps.arguments().size(), 6);
        // Compared word for word, so any change to the query has to be made here too. Drive type 2
        // is a removable disk, and the size condition leaves out drives with no medium in them.
        EXPECT_EQ(ps.script(),
            "Get-CimInstance Win32_LogicalDisk | Where-Object { $_.DriveType -eq 2 -and $_.Size -gt 0 } "
            "| ForEach-Object { $_.DeviceID }\n");
    }
}

}
