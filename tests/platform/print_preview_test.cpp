#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/widgets/print_preview.h"
#include "support/full_disk.h"

namespace {

// Saving from the print dialog ("print to file"): the PDF bytes go to the
// file whole, or nothing changes.
TEST(PrintPreviewTest, APdfFileOnAFullDiskIsRefusedAndTheEarlierFileKept)
{
    QTemporaryDir dir;
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(40000, ' ') + "\n%%EOF\n";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);

    printer.setOutputFileName(dir.filePath("journal.pdf"));
    printPdf(pdf, printer);
    QFile written(dir.filePath("journal.pdf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), pdf);

    for (const FullDiskCase& c : fullDiskCases()) {
        for (const char* name : { "journal.pdf", "nouveau.pdf" }) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            printer.setOutputFileName(dir.filePath(name));
            const auto before = folderContents(dir.path());
            SimulatedFullDisk disk(c.failingWrite);
            expectDiskFullRefusal([&] { printPdf(pdf + "autre", printer); });
            EXPECT_EQ(folderContents(dir.path()), before);
        }
    }
}

} // namespace
