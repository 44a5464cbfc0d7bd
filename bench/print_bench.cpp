// The stock report over a large catalogue, next to a plain PDF of the same
// rows written straight with QPdfWriter (one line of text per product, a
// new page every 48 lines), with the process's peak memory for each. The
// report is measured on its two ways out: saved as a PDF file (the print
// dialog's "print to file"), and painted on a printer (a QPrinter writing
// PDF, the same calls a real printer gets). Goal: at most 3 times the plain
// PDF, and at most 150 MiB at 1,000,000 products.
//
// The catalogue size is an argument (default 10,000 products):
//   build/bench/print_bench --products=1000000
// The base is generated on first use into $TAVLO_BENCH_DATA (default: the
// temporary folder, "tavlo-bench/print-<size>") and reused by later runs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app.h"
#include "large_data.h"
#include "process_memory.h"
#include "platform/app_paths.h"
#include "platform/paged_document.h"
#include "components/print_preview.h"
#include "services/print_service.h"

namespace {

int productCount = 10000;
double plainSeconds = 0;

QString dataDir()
{
    return LargeData::dataRoot() + QStringLiteral("/print-") + QString::number(productCount);
}

void ensureData()
{
    static bool ready = [] {
        LargeData::Size size;
        size.products = productCount;
        size.movements = 1000;
        size.lots = 100;
        size.orders = 10;
        size.customers = 10;
        if (LargeData::openGenerated(dataDir(), size)) {
#ifdef __GLIBC__
            // The generation's page cache goes back to the system, so that
            // the peaks below are the documents' own.
            malloc_trim(0);
#endif
        }
        return true;
    }();
    (void)ready;
}

QString outPath(const char* name)
{
    return dataDir() + QLatin1Char('/') + QLatin1String(name);
}

void memoryCounters(benchmark::State& state)
{
    state.counters["peak_MiB"] = ProcessMemory::statusKiB("VmHWM:") / 1024.0;
    state.counters["goal_MiB"] = 150;
    state.counters["products"] = productCount;
}

// The catalogue read by name and nothing else: the share of the time and
// memory that any document of these rows starts from.
void BM_ReadCatalogue(benchmark::State& state)
{
    ensureData();
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        qint64 rows = 0;
        DatabaseHelper::instance().forEachProduct([&](const Product&) { ++rows; });
        state.counters["rows"] = double(rows);
    }
    memoryCounters(state);
}
BENCHMARK(BM_ReadCatalogue)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same rows, one line each, straight onto a PDF writer.
void BM_PlainPdf(benchmark::State& state)
{
    ensureData();
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        QFile file(outPath("plain.pdf"));
        file.open(QIODevice::WriteOnly);
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setPageLayout(PrintService::defaultPageFormat());
        QPainter painter(&writer);
        QFont font(QStringLiteral("Courier"));
        font.setPointSizeF(7);
        painter.setFont(font);
        int line = 0;
        DatabaseHelper::instance().forEachProduct([&](const Product& p) {
            if (line == 48) {
                writer.newPage();
                line = 0;
            }
            painter.drawText(QPointF(0, 200 + line * 230),
                QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                    .arg(p.code, p.name)
                    .arg(p.quantity)
                    .arg(p.minStock)
                    .arg(p.unit, p.location.value_or(QString()), PrintService::formatMoney(p.purchasePrice)));
            ++line;
        });
        painter.end();
        file.close();
        plainSeconds = timer.elapsed() / 1000.0;
        state.counters["bytes"] = double(QFileInfo(file).size());
    }
    memoryCounters(state);
}
BENCHMARK(BM_PlainPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void reportCounters(benchmark::State& state, double seconds, int pages)
{
    memoryCounters(state);
    state.counters["pages"] = pages;
    state.counters["x_plain"] = plainSeconds > 0 ? seconds / plainSeconds : 0;
    state.counters["goal_x_plain"] = 3;
}

// Laid out (pages counted) and saved as a PDF file.
void BM_StockReportFile(benchmark::State& state)
{
    ensureData();
    const Row summary = DatabaseHelper::instance().getStockSummary();
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        const auto document = PrintService::instance().stockReportDocument(
            PrintService::defaultPageFormat(), summary, QDateTime::currentDateTime());
        savePdf(*document, outPath("report.pdf"));
        reportCounters(state, timer.elapsed() / 1000.0, document->pageCount());
    }
}
BENCHMARK(BM_StockReportFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// Laid out and painted on a printer.
void BM_StockReportPrinter(benchmark::State& state)
{
    ensureData();
    const Row summary = DatabaseHelper::instance().getStockSummary();
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        QElapsedTimer timer;
        timer.start();
        const auto document = PrintService::instance().stockReportDocument(
            PrintService::defaultPageFormat(), summary, QDateTime::currentDateTime());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outPath("printed.pdf"));
        printer.setPageLayout(PrintService::defaultPageFormat());
        paintOnPrinter(*document, printer);
        reportCounters(state, timer.elapsed() / 1000.0, document->pageCount());
    }
}
BENCHMARK(BM_StockReportPrinter)->Unit(benchmark::kMillisecond)->Iterations(1);

// The preview's first and last pages, each drawn on its own.
void BM_StockReportPreviewPages(benchmark::State& state)
{
    ensureData();
    const auto document = PrintService::instance().stockReportDocument(
        PrintService::defaultPageFormat(), DatabaseHelper::instance().getStockSummary(), QDateTime::currentDateTime());
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderPage(*document, 0, QSize(800, 1131)));
        benchmark::DoNotOptimize(renderPage(*document, document->pageCount() - 1, QSize(800, 1131)));
    }
    state.counters["pages"] = document->pageCount();
}
BENCHMARK(BM_StockReportPreviewPages)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // --products=N, then the benchmark library's own arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--products=", 11) == 0)
            productCount = std::max(1, std::atoi(argv[i] + 11));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
