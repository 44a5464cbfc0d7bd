// Filtering and drawing a list of 100,000 records of five fields: the time
// one keystroke in the search line costs, and the time one frame of the
// table costs.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"

namespace {

constexpr int kRecords = 100000;

const QList<QStringList>& records()
{
    static const QList<QStringList> rows = [] {
        static const QStringList names { "Vis inox 4x40", "Écrou M8", "Rondelle plate 10 mm",
            "Câble électrique 2,5 mm²", "Gants de protection", "Perceuse sans fil 18V" };
        QList<QStringList> out;
        out.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            out << QStringList { QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')),
                names[i % names.size()] + QStringLiteral(" lot %1").arg(i % 977), QString::number((i * 37) % 5000),
                QStringLiteral("pièce"), QStringLiteral("Allée %1 - Rayon %2").arg(i % 40).arg(i % 13) };
        }
        return out;
    }();
    return rows;
}

void BM_IndexLoad(benchmark::State& state)
{
    for (auto _ : state) {
        DosSearchIndex index(records());
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_IndexLoad)->Unit(benchmark::kMillisecond);

// A query the previous one does not contain: a full scan every time.
void BM_FilterKeystrokeFullScan(benchmark::State& state)
{
    DosSearchIndex index(records());
    const QStringList queries { "vis", "crou", "rayon 7", "p0999", "zzz" };
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.filter(queries[i++ % queries.size()]).size());
    }
}
BENCHMARK(BM_FilterKeystrokeFullScan)->Unit(benchmark::kMillisecond);

// Typing one more letter: only the previous matches are rescanned.
void BM_FilterKeystrokeNarrowing(benchmark::State& state)
{
    DosSearchIndex index(records());
    const QString word = QStringLiteral("rondelle");
    for (auto _ : state) {
        state.PauseTiming();
        index.filter(QString());
        index.filter(word.left(1));
        state.ResumeTiming();
        for (int n = 2; n <= word.size(); ++n)
            benchmark::DoNotOptimize(index.filter(word.left(n)).size());
    }
    state.SetItemsProcessed(state.iterations() * (word.size() - 1));
}
BENCHMARK(BM_FilterKeystrokeNarrowing)->Unit(benchmark::kMillisecond);

// A real keystroke in the search line of a searchable table: filter, rebuild
// the shown rows, and redraw the table.
void BM_SearchableTableKeystroke(benchmark::State& state)
{
    DosSearchableTable table({ "CODE", "NOM", "STOCK", "UNITÉ", "EMPLACEMENT" });
    table.resize(1200, 700);
    table.setRecords(records());
    QLineEdit* field = table.searchBar()->field();
    QImage frame(table.size(), QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        // Alternately type "a" and erase it.
        const bool typing = (i++ % 2) == 0;
        QKeyEvent key(QEvent::KeyPress, typing ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
            typing ? QStringLiteral("a") : QString());
        QApplication::sendEvent(field, &key);
        table.render(&frame);
    }
}
BENCHMARK(BM_SearchableTableKeystroke)->Unit(benchmark::kMillisecond);

// One frame of the table at the end of the list, then one Page Down.
void BM_TableFrameAndPage(benchmark::State& state)
{
    DosTable table({ "CODE", "NOM", "STOCK", "UNITÉ", "EMPLACEMENT" });
    table.resize(1200, 700);
    table.setRows(records());
    table.selectRow(kRecords / 2);
    QImage frame(table.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&table, &key);
        table.render(&frame);
    }
}
BENCHMARK(BM_TableFrameAndPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
