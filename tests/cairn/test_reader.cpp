/*
 * Exercises byte-level reading, UTF-8 validation, failure texts and the opening of files. The
 * reader cases wrap a literal byte list in a memory stream, then compare the values read and often
 * the position left behind, so reads within one case build on each other. The failure cases throw
 * real errors, add contexts or a nested cause, and compare the resulting text with the raise point
 * included or left out. One expectation is computed from a source line, which ties it to the
 * layout of that test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cairn/errors.hpp"
#include "cairn/binary_reader.hpp"
#include "fixtures/failure.hpp"

using namespace cairn;

namespace {

// A stream that counts seeks, to check that align() issues none when aligned.
class CountingStream final : public ByteStream {
public:
    explicit CountingStream(std::size_t size) : inner_(Bytes(size, 0)) {}
    std::size_t read_into(std::uint8_t* dst, std::size_t n) override { return inner_.read_into(dst, n); }
    void seek(std::int64_t offset, int whence) override {
        ++seeks;
        inner_.seek(offset, whence);
    }
    std::int64_t tell() const override { return inner_.tell(); }
    std::int64_t size() const override { return inner_.size(); }
    // Public so that a test can clear it after its own positioning seek.
    int seeks = 0;

private:
    MemoryStream inner_;
};

// The reader shares ownership of the stream, so it can be returned and used after this function's
// locals are gone.
BinaryReader reader_over(Bytes bytes, Endian endian = Endian::Little) {
    return BinaryReader(std::make_shared<MemoryStream>(std::move(bytes)), endian);
}

}  // namespace

TEST(BinaryReader, AlignMovesToNextMultipleOfFourAndNeverSeeksWhenAligned) {
    struct Case {
        std::int64_t start, expected;
        int seeks;
    };
    // From 5 the next multiple of four is 8, reached with one seek; from 4 the position already
    // fits, so the count must stay 0.
    for (const Case c :
         {Case{0, 0, 0}, Case{4, 4, 0}, Case{8, 8, 0}, Case{1, 4, 1}, Case{5, 8, 1}, Case{6, 8, 1}, Case{7, 8, 1}}) {
        auto stream = std::make_shared<CountingStream>(16);
        stream->seek(c.start, 0);
        // The seek above went through the counter too; without this reset each expected count
        // would be one too low.
        stream->seeks = 0;
        BinaryReader reader(stream);
        reader.align();
        EXPECT_EQ(reader.tell(), c.expected) << "from " << c.start;
        EXPECT_EQ(stream->seeks, c.seeks) << "from " << c.start;
    }
}

TEST(BinaryReader, StringReads) {
    auto r = reader_over({0x61, 0x62, 0x63, 0x00, 0x64});
    // Without a size the read ends at the first zero byte and consumes it: three letters plus the
    // terminator leave position 4.
    EXPECT_EQ(std::get<std::string>(r.read_string()), "abc");
    EXPECT_EQ(r.tell(), 4);

    auto sized = reader_over({0x61, 0x00, 0x62});
    // With a size, zero bytes are content. The expected text needs its explicit length, since a
    // plain literal would end at the embedded zero.
    EXPECT_EQ(std::get<std::string>(sized.read_string(3)), std::string("a\0b", 3));
    EXPECT_EQ(sized.tell(), 3);

    // 0xFF cannot occur in UTF-8, so the result holds the variant's raw-bytes side, without the
    // terminator.
    auto invalid = reader_over({0xFF, 0x00});
    EXPECT_EQ(std::get<Bytes>(invalid.read_string()), Bytes{0xFF});

    auto empty = reader_over({0x00});
    EXPECT_TRUE(empty.read_cstring().empty());

    // Asking for no bytes must succeed even at the end of the data.
    auto zero_size = reader_over({});
    EXPECT_EQ(std::get<std::string>(zero_size.read_string(0)), "");
}

TEST(BinaryReader, UnterminatedStringFailsWithBytesReadSoFar) {
    auto r = reader_over({0x61, 0x62});
    try {
        r.read_cstring();
        FAIL() << "expected FormatError";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Unterminated string: b'ab'");
    }
}

TEST(BinaryReader, ShortReadsFailWithFormatError) {
    auto r = reader_over({1, 2, 3});
    EXPECT_THROW(r.read_int(), FormatError);
    auto s = reader_over({1, 2});
    EXPECT_THROW(s.read_string(3), FormatError);
}

TEST(BinaryReader, ByteOrderIsAppliedPerRead) {
    auto r = reader_over({0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x2A}, Endian::Big);
    // The same four bytes 00 00 00 2A give 42 in big-endian order and 0x2A000000, which is 42 <<
    // 24, in little-endian order.
    EXPECT_EQ(r.read_uint(), 42u);
    r.endian = Endian::Little;
    EXPECT_EQ(r.read_uint(), 42u << 24);

    // 3F 80 00 00 is 1.0 as an IEEE 754 single; FF FE is 0xFFFE, which is -2 signed and 65534
    // unsigned.
    auto f = reader_over({0x3F, 0x80, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFE}, Endian::Big);
    EXPECT_EQ(f.read_float(), 1.0);
    EXPECT_EQ(f.read_int16(), -2);
    EXPECT_EQ(f.read_uint16(), 65534);

    EXPECT_TRUE(reader_over({0x80}).read_boolean());
}

TEST(Utf8, RejectsOverlongSurrogatesAndOutOfRange) {
    struct Case {
        Bytes bytes;
        bool valid;
    };
    const Case cases[] = {
        {{0x41}, true},
        {{0xC3, 0xA9}, true},               // é
        {{0xC0, 0xAF}, false},              // overlong '/'
        {{0xE0, 0x80, 0xAF}, false},        // overlong
        {{0xED, 0xA0, 0x80}, false},        // surrogate U+D800
        {{0xF4, 0x90, 0x80, 0x80}, false},  // above U+10FFFF
        {{0xF0, 0x9F, 0x98, 0x80}, true},   // U+1F600
        {{0xE2, 0x82}, false},              // truncated
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
}

TEST(FailureDescription, NamesKindMessageAndPlaceAndEndsWithLineEnd) {
    try {
        throw NotFoundError("No such asset: 'x'");
    } catch (const Error& e) {
        const std::string text = describe_failure(e);
        EXPECT_TRUE(text.starts_with("NotFoundError: No such asset: 'x'\n")) << text;
        EXPECT_NE(text.find("test_reader.cpp"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("\n"));
    }
}

// Contexts keep the failure's kind and message, so callers catch what they
// caught before; the description names the contexts after the raise point,
// innermost first.
TEST(FailureDescription, ContextsKeepKindAndMessageAndFollowTheRaisePoint) {
    // The throw stands three lines below this one. Adding or removing a line in between breaks the
    // expected place unless the 3 changes with it.
    const std::uint_least32_t raised_on = std::source_location::current().line() + 3;
    const auto read_object = [] {
        with_context([] { return std::string("reading Mesh path ID 42 of 'CAB-abc'"); },
                     [] { throw EndOfDataError("ran out"); });
    };
    try {
        with_context([] { return std::string("reading asset 'CAB-abc' of 'bundle.unity3d'"); }, read_object);
        ADD_FAILURE() << "no failure";
    } catch (const EndOfDataError& e) {
        EXPECT_STREQ(e.what(), "ran out");
        const std::string text = describe_failure(e);
        EXPECT_TRUE(text.starts_with("EndOfDataError: ran out\n  raised in ")) << text;
        EXPECT_TRUE(text.ends_with("test_reader.cpp:" + std::to_string(raised_on) +
                                   "\n"
                                   "  while reading Mesh path ID 42 of 'CAB-abc'\n"
                                   "  while reading asset 'CAB-abc' of 'bundle.unity3d'\n"))
            << text;
        EXPECT_EQ(explain_failure(e),
                  "ran out\n"
                  "  while reading Mesh path ID 42 of 'CAB-abc'\n"
                  "  while reading asset 'CAB-abc' of 'bundle.unity3d'\n");
    }
}

// A user is told the messages of a failure and of what caused it, never the
// kinds or the program's source places.
TEST(FailureDescription, ForTheUserGivesMessagesWithoutKindsOrSourcePlaces) {
    try {
        try {
            throw FileError("Cannot open '/x': No such file or directory");
        } catch (const FileError&) {
            // Must run inside the handler: the exception being handled becomes the nested cause,
            // which supplies the 'because:' line.
            std::throw_with_nested(FormatError("The blank mesh file cannot be read"));
        }
    } catch (const std::exception& e) {
        EXPECT_EQ(explain_failure(e),
                  "The blank mesh file cannot be read\n"
                  "because: Cannot open '/x': No such file or directory\n");
    }
    EXPECT_EQ(explain_failure(std::runtime_error("plain")), "plain\n");
}

TEST(FileStream, MissingFileIsFileError) { EXPECT_THROW(FileStream("/nonexistent/graftwell/x"), FileError); }

// Opening a named pipe that has no writer would wait for one for ever.
TEST(FileStream, PathThatIsNoRegularFileIsRefusedWithoutWaiting) {
    // The process ID keeps concurrent runs out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("cairn-fifo-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto pipe = dir / "pipe.bundle";
    // Fatal on failure, because without the pipe the loop would meet a missing path and test
    // something else.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {pipe, dir}) {
        EXPECT_EQ(fixtures::failure([&] { FileStream stream(path.string()); }),
                  "FileError: Cannot open " + repr(path.string()) + ": not a regular file");
    }
    std::filesystem::remove_all(dir);
}
