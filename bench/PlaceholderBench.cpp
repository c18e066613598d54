/*
 * Measures the producer's cost of posting one line to AsyncLineWriter's shared instance, using a
 * sink that discards every line.
 */
#include "base/AsyncLineWriter.h"

#include <benchmark/benchmark.h>

namespace
{
    struct NullSink : LineSink
    {
        void write (std::string_view, bool) override {}
    };

    // What a real-time log line costs its producer.
    void BM_PostLine (benchmark::State& state)
    {
        static NullSink sink;
        for (auto _ : state)
            benchmark::DoNotOptimize (AsyncLineWriter::instance().post (sink, "statistics: blocks=500 max=0.000123"));
        // Runs after the timed loop, so draining the queue is not counted.
        AsyncLineWriter::instance().flush();
    }
} // namespace

BENCHMARK (BM_PostLine);
