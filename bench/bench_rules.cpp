// The remap rules alone (body step, weapon step and the merge into one edit
// list) on mesh records made in memory: n parts meshes against n donor
// meshes, one in ten of them a weapon with its manifest entry, a third of the
// donor body meshes with a "_dmg" twin. The rules should grow linearly with n.
#include <benchmark/benchmark.h>

#include "load_inputs.hpp"
#include "remap/rules.h"

namespace {

class NullLog final : public RemapLog {
protected:
    void record(QtMsgType, const QString&, const std::source_location&) override {}
    void recordFailure(const QString&, const std::exception&, const std::source_location&) override {}
};

QVector<MeshRecord> records(const QString& side, int count, qint64 firstId) {
    QVector<MeshRecord> out;
    for (int i = 0; i < count; ++i)
        out.append({.name = manyMeshName(side, i), .pathId = firstId + i, .typeId = 43, .bytes = QByteArray(64, 'm')});
    return out;
}

QList<ManifestItem> manifest(int count) {
    QList<ManifestItem> items;
    for (int i = 0; i < count; i += 10) {
        const ManifestMap map{.container = QStringLiteral("leftarm_gun%1_eh1").arg(i),
                              .prefab = QStringLiteral("leftarm_gun%1_eh1").arg(i),
                              .altMapId = QString()};
        items.append({map.container, [map] { return map; }});
    }
    return items;
}

void BM_Rules(benchmark::State& state) {
    const int count = int(state.range(0));
    const QVector<MeshRecord> parts = records(QStringLiteral("new"), count, 1);
    const QVector<MeshRecord> donor = records(QStringLiteral("old"), count, 1000000);
    const std::optional<QList<ManifestItem>> items = manifest(count);
    const BlankSource blanks = blankFromFile(QByteArray(32, 'b'));
    const RemapOptions options{.altWeaponMatches = true, .blankUnmatchedWeapons = true};
    for (auto _ : state) {
        NullLog log;
        QList<MeshEdit> edits;
        runRemapSteps(edits, parts, donor, items, blanks, options, log);
        benchmark::DoNotOptimize(edits);
    }
    state.counters["meshes_per_side"] = count;
}

}  // namespace

BENCHMARK(BM_Rules)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
