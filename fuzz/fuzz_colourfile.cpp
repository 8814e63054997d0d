// Fuzzes the colours file reader and writer.
// For any bytes, readColourFile() gives either examples or an error with its line,
// never both, and never more than MaxColourExamples. Examples written back and read
// again come back exactly, and the written bytes no longer change.

#include "fuzz/LeakRoots.h"
#include "fuzz/ReadChecks.h"
#include "records/ColourFile.h"

#include <QByteArray>

#include <cstdint>

namespace {

constexpr const char* Target = "fuzz_colourfile";

void check(bool condition, const char* what)
{
    fuzzcheck::check(Target, condition, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const KeepMainThreadRootsAtEnd keepRoots;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const verimetra::Result<verimetra::ColourExamples> first = verimetra::readColourFile(bytes);
    if (!first.ok()) {
        check(first.value().isEmpty(), "examples and an error at once");
        check(!first.error().isEmpty(), "an error without a reason");
        check(first.errorLine() >= 1, "an error without a line (below 1)");
        check(first.errorLine() <= fuzzcheck::lineCount(bytes),
              "an error line beyond the last line");
        return 0;
    }
    const verimetra::ColourExamples& examples = first.value();
    check(examples.leaf.size() + examples.notLeaf.size() <= verimetra::MaxColourExamples,
          "more examples than a colours file holds");
    const QByteArray written = verimetra::writeColourFile(examples);
    const verimetra::Result<verimetra::ColourExamples> second = verimetra::readColourFile(written);
    check(second.ok(), "what writeColourFile wrote cannot be read");
    check(second.value() == examples, "the round trip changed the examples");
    check(verimetra::writeColourFile(second.value()) == written,
          "writing what was read back gives other bytes");
    return 0;
}
