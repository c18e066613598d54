// The benchmarks' report is all that goes to standard output. The system's own
// console lines (the debug log's echo, the chain's and the scanner's lines) are
// sent to standard error instead, so that --benchmark_format=json (or csv)
// gives a document that a tool can read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace
{
    /** Writes straight to a file descriptor. */
    class DescriptorBuffer : public std::streambuf
    {
    public:
        explicit DescriptorBuffer (int fdToUse) : fd (fdToUse) { setp (buffer, buffer + sizeof (buffer)); }
        ~DescriptorBuffer() override { sync(); }

    protected:
        int_type overflow (int_type c) override
        {
            if (sync() != 0)
                return traits_type::eof();
            if (! traits_type::eq_int_type (c, traits_type::eof()))
                sputc (traits_type::to_char_type (c));
            return traits_type::not_eof (c);
        }

        int sync() override
        {
            for (auto* p = pbase(); p < pptr();)
            {
                const auto n = ::write (fd, p, (size_t) (pptr() - p));
                if (n <= 0)
                    return -1;
                p += n;
            }
            setp (buffer, buffer + sizeof (buffer));
            return 0;
        }

    private:
        const int fd;
        char buffer[4096];
    };
} // namespace

int main (int argc, char** argv)
{
    // Keep the real standard output for the report, and point the process's at standard error.
    std::fflush (stdout);
    const auto reportDescriptor = ::dup (STDOUT_FILENO);
    if (reportDescriptor < 0 || ::dup2 (STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;

    DescriptorBuffer reportBuffer (reportDescriptor);
    std::ostream report (&reportBuffer);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // The library's own choice of reporter (it follows --benchmark_format), writing to the report.
    auto* display = benchmark::CreateDefaultDisplayReporter();
    display->SetOutputStream (&report);
    display->SetErrorStream (&std::cerr);
    benchmark::RunSpecifiedBenchmarks (display);
    benchmark::Shutdown();

    report.flush();
    return 0;
}
