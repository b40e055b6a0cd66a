/*
 * Checks how a list of labels is handled from the command line to the messages at the end.
 * ReadListCommandLine gives a request or one of two kinds of failure, and ReadListLine takes the
 * lines from a file one by one while the reader keeps the encoding, line number and stop reason.
 * LabelTextOfLine turns a line into a typed and a printed form: the bars are built from the
 * printed one, and the warnings quote the typed one. The account tests follow labels by their byte
 * counts, so that a delivery that broke off can be traced to the first label not sent. The other
 * tests compare whole message texts, so a change of wording has to be made here too.
 */
#include "app/label_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "printer/print_out.h"

namespace lumvar {
namespace {

// The success test comes first because Failure is there to be asked only when the read failed; a
// RunError is a failure too, but gives false here.
bool IsUsageError(const ListCommandLine& read) {
  return !read && std::holds_alternative<ListUsageError>(read.Failure());
}

// Puts a program name in front, as argv has it, so the cases list just the words typed after it.
ListCommandLine Read(std::vector<const char*> args) {
  args.insert(args.begin(), "lumvar");
  return ReadListCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(LabelListTest, CommandLine) {
  // The word counts only bare and in lower case: quoted or in capitals it does not ask for a list.
  EXPECT_FALSE(IsListRequest(""));
  EXPECT_TRUE(IsListRequest("--batch"));
  EXPECT_FALSE(IsListRequest("\"--batch\""));
  EXPECT_FALSE(IsListRequest("--BATCH"));

  struct Case {
    std::vector<const char*> args;
    bool hp;
    float positionCount;
  };
  // Without options the values are the Epson printer and position 0. /HP is read in either case
  // and may have the position joined to it, as in /HP/5, and of two positions the last one holds:
  // /0 /7 gives 7.
  const Case good[] = {
      {{"--batch", "list.txt"}, false, 0},
      {{"--batch", "-", "/HP"}, true, 0},
      {{"--batch", "list.txt", "/hp", "/3"}, true, 3},
      {{"--batch", "list.txt", "/HP/5"}, true, 5},
      {{"--batch", "list.txt", "/0", "/7"}, false, 7},
  };
  for (const Case& c : good) {
    const ListCommandLine read = Read(c.args);
    ASSERT_TRUE(read) << c.args.back();
    const ListRequest& request = *read;
    EXPECT_EQ(request.path, c.args[1]);
    EXPECT_EQ(request.options.hp, c.hp);
    EXPECT_EQ(request.options.positionCount, c.positionCount);
    // The request carries no label text of its own, because the texts come from the lines of the
    // list.
    EXPECT_EQ(request.options.text, "");
  }
  // Three ways to miss the form: no file name, an option without its slash, and a word left over
  // after the options.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--batch"}, {"--batch", "list.txt", "HP"}, {"--batch", "list.txt", "/HP", "extra"}})
    EXPECT_TRUE(IsUsageError(Read(args))) << args.back();
  // A slash with no number behind it is not a usage error: it fails as a RunError with the type
  // mismatch number, so callers have to tell the two kinds apart.
  const ListCommandLine mismatch = Read({"--batch", "list.txt", "/%"});
  ASSERT_FALSE(mismatch);
  ASSERT_TRUE(std::holds_alternative<RunError>(mismatch.Failure()));
  EXPECT_EQ(std::get<RunError>(mismatch.Failure()).number, kTypeMismatch);
}

// The lines that were read whole, and whether the reader gave up on one that was too long; that
// line is not among them.
struct ReadLines {
  std::vector<std::string> lines;
  bool tooLong = false;
};

// Runs the bytes through a real file and collects every line up to the end or the stop. Without a
// limit the whole file is read. It also checks, for each caller, that no read error came up and
// that the line number equals the number of lines returned, so a line refused for its length is
// not counted.
ReadLines LinesOf(const std::string& bytes, std::optional<long long> byteLimit = std::nullopt) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  // The reader has to start at the first byte, and C requires a reposition between writing a
  // stream and reading it.
  std::rewind(file);
  ListReader reader;
  reader.input = file;
  reader.byteLimit = byteLimit;
  ReadLines read;
  while (ReadListLine(reader)) read.lines.push_back(reader.line);
  read.tooLong = reader.tooLong;
  EXPECT_FALSE(reader.readError);
  EXPECT_EQ(reader.lineNumber, static_cast<long>(read.lines.size()));
  std::fclose(file);
  return read;
}

// Writes each code unit as two bytes in the order asked for, without a byte-order mark, which the
// callers put in front. U+20AC gives 20 AC in big-endian order and AC 20 in little-endian.
// Surrogates are written as they stand, so broken pairs can be made too.
std::string Utf16(std::u16string_view text, bool bigEndian) {
  std::string bytes;
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xff), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// LF, CR LF and CR alone end a line; a last line without an end counts. A
// byte-order mark is no text, UTF-16 by its mark is read as UTF-8, a
// Ctrl-Z at the very end is dropped; every other byte belongs to the text.
TEST(LabelListTest, Lines) {
  using Lines = std::vector<std::string>;
  const std::string le = "\xff\xfe", be = "\xfe\xff";
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  };
  // In "A\r\rB\r\n\nC" the first CR ends A, the second an empty line, the CR LF together end B,
  // and the last LF ends another empty line. The NUL case gives its length, as a plain literal
  // would stop at the NUL. Among the lone surrogates each half becomes U+FFFD, which is EF BF BD
  // in UTF-8, and so does the single byte B at the end, which is only half a unit. Of two Ctrl-Z
  // at the end only the last is dropped.
  const Case cases[] = {
      {"nothing", "", {}},
      {"LF", "A\nB\n", {"A", "B"}},
      {"CR LF, no last end", "A\r\nB", {"A", "B"}},
      {"blank lines", "\n\r\nA", {"", "", "A"}},
      {"CR alone", "A\rB\r\"Q\" /HP\r", {"A", "B", "\"Q\" /HP"}},
      {"CR alone, blank lines", "A\r\rB\r\n\nC", {"A", "", "B", "", "C"}},
      {"NUL", std::string("A\0B\n", 4), {std::string("A\0B", 3)}},
      {"UTF-8 mark",
       "\xef\xbb\xbf"
       "A-01\r\nB\r\n",
       {"A-01", "B"}},
      {"UTF-8 mark alone", "\xef\xbb\xbf", {}},
      {"no whole mark",
       "\xef\xbb"
       "A\n\xff",
       {"\xef\xbb"
        "A",
        "\xff"}},
      {"a mark inside",
       "A\n\xef\xbb\xbf"
       "B",
       {"A",
        "\xef\xbb\xbf"
        "B"}},
      {"UTF-16LE", le + Utf16(u"A1\r\nM\u00fcller\r\n\r\nB", false), {"A1", "M\xc3\xbcller", "", "B"}},
      {"UTF-16BE", be + Utf16(u"A1\n\u20ac\rx", true), {"A1", "\xe2\x82\xac", "x"}},
      {"UTF-16 pair", le + Utf16(u"\U0001F600\n", false), {"\xf0\x9f\x98\x80"}},
      {"UTF-16 lone surrogates",
       le +
           Utf16(u"\xd800"
                 "A\xdc00\n",
                 false) +
           "B",
       {"\xef\xbf\xbd"
        "A\xef\xbf\xbd",
        "\xef\xbf\xbd"}},
      {"UTF-16 final Ctrl-Z", le + Utf16(u"A\r\n\x1a", false), {"A"}},
      {"final Ctrl-Z", "A\r\nB\r\n\x1a", {"A", "B"}},
      {"final Ctrl-Z after a text", "A\nB\x1a", {"A", "B"}},
      {"Ctrl-Z alone", "\x1a", {}},
      {"Ctrl-Z inside", "A\x1a\nB\x1a\x1a", {"A\x1a", "B\x1a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.bytes).lines, c.lines) << c.what;
}

// A list says by its byte-order mark that it is UTF-8 or UTF-16, and is then
// typed in UTF-8 whatever the locale; a list without one is typed as the
// locale's arguments are.
TEST(LabelListTest, EncodingByTheMark) {
  struct Case {
    std::string bytes;
    ListEncoding encoding;
  };
  const Case cases[] = {
      {"A\n", ListEncoding::kBytes},
      {"\xef\xbb"
       "A\n",
       ListEncoding::kBytes},
      {"\xef\xbb\xbf"
       "A\n",
       ListEncoding::kUtf8},
      {"\xff\xfe" + Utf16(u"A\n", false), ListEncoding::kUtf16Le},
      {"\xfe\xff" + Utf16(u"A\n", true), ListEncoding::kUtf16Be},
  };
  // The encoding is looked at after one line has been read, as the reader learns it from the first
  // bytes of the file. Both locales are then tried: a mark overrides either, and without one the
  // locale's own encoding comes back.
  for (const Case& c : cases) {
    std::FILE* file = std::tmpfile();
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::rewind(file);
    ListReader reader;
    reader.input = file;
    EXPECT_TRUE(ReadListLine(reader));
    EXPECT_EQ(reader.encoding, c.encoding) << c.bytes;
    std::fclose(file);
    const bool marked = c.encoding != ListEncoding::kBytes;
    for (const TypedEncoding locale : {TypedEncoding::kBytes, TypedEncoding::kUtf8})
      EXPECT_EQ(TypedEncodingOfList(reader.encoding, locale), marked ? TypedEncoding::kUtf8 : locale) << c.bytes;
  }
}

// A line of more than kLongestListLine bytes stops the reader there, before
// the rest of it is read; the lines before it were read.
TEST(LabelListTest, LongLine) {
  // The limit is inclusive: a line of exactly this length is read, and the line after it as well.
  const std::string longest(kLongestListLine, 'A');
  const ReadLines fits = LinesOf("B\n" + longest + "\nC");
  EXPECT_EQ(fits.lines, (std::vector<std::string>{"B", longest, "C"}));
  EXPECT_FALSE(fits.tooLong);
  // One byte more stops the reader, so C is not returned although it is short enough.
  const ReadLines over = LinesOf("B\n" + longest + "A\nC\n");
  EXPECT_EQ(over.lines, std::vector<std::string>{"B"});
  EXPECT_TRUE(over.tooLong);
  // UTF-16 counts the bytes of its UTF-8.
  std::u16string wide(kLongestListLine / 2 + 1, u'\u00e9');
  // Each of these letters is one UTF-16 unit but two bytes in UTF-8, so half the limit plus one is
  // too long, while a count of units would still let it pass.
  EXPECT_TRUE(LinesOf("\xff\xfe" + Utf16(wide, false)).tooLong);
}

// A counted list ends where the count ended, even when the file goes on.
TEST(LabelListTest, ByteLimit) {
  // Four bytes are A, LF, B, LF: the limit falls on the end of a line, and no empty line may
  // follow from it.
  EXPECT_EQ(LinesOf("A\nB\nC\n", 4).lines, (std::vector<std::string>{"A", "B"}));
  // Three bytes end right after B, which then counts as a last line without an end.
  EXPECT_EQ(LinesOf("A\nB\nC\n", 3).lines, (std::vector<std::string>{"A", "B"}));
  // The limit cuts the mark itself: two of its three bytes are no mark, so they are returned as
  // text.
  EXPECT_EQ(LinesOf("\xef\xbb\xbf"
                    "A\n",
                    2)
                .lines,
            std::vector<std::string>{"\xef\xbb"});
}

// The text as typed (a to z upper-cased, as the original does: no other
// letter), and as printed: in a UTF-8 locale the same characters in code
// page 437.
TEST(LabelListTest, TextOfLine) {
  struct Case {
    std::string line;
    TypedEncoding encoding;
    std::string typed, printed;
  };
  // The same word shows both encodings: as bytes, the two bytes of ü pass through unchanged, and
  // as UTF-8 they are printed as the one byte 81. Bytes that are not valid UTF-8 are kept as they
  // are even in a UTF-8 locale. In the last word ó has a place in code page 437 and becomes A2,
  // while ł and ź have none and become question marks; only the d is upper-cased.
  const Case cases[] = {
      {"bin 07", TypedEncoding::kBytes, "BIN 07", "BIN 07"},
      {"a/hp \"x\"", TypedEncoding::kBytes, "A/HP \"X\"", "A/HP \"X\""},
      {"\xe9t\xe9", TypedEncoding::kBytes, "\xe9T\xe9", "\xe9T\xe9"},
      {"Müller", TypedEncoding::kBytes, "MüLLER", "MüLLER"},
      {"Müller", TypedEncoding::kUtf8, "MüLLER", "M\x81LLER"},
      {"KÜHL-1", TypedEncoding::kUtf8, "KÜHL-1", "K\x9AHL-1"},
      {"\xe9t\xe9", TypedEncoding::kUtf8, "\xe9T\xe9", "\xe9T\xe9"},
      {"łódź", TypedEncoding::kUtf8, "łóDź",
       "?\xA2"
       "D?"},
  };
  for (const Case& c : cases) {
    const LabelText text = LabelTextOfLine(c.line, c.encoding);
    EXPECT_EQ(text.typed, c.typed) << c.line;
    EXPECT_EQ(text.printed, c.printed) << c.line;
  }
}

// Takes one line through the steps of a print: its text, the bars, the printed bytes, and then the
// warnings. The bars are built from the printed form, because that is what reaches the printer,
// and the warnings get the same count the bytes were printed with, as the limit they name depends
// on it.
std::vector<std::string> WarningsOf(const std::string& line, bool hp, float count = 1,
                                    TypedEncoding encoding = TypedEncoding::kBytes) {
  const FamilyFacts& family = FactsOf(FamilyOf(hp));
  const LabelText text = LabelTextOfLine(line, encoding);
  const BarCode code = BuildBarString(text.printed);
  return LabelWarnings(text, code, *PrintedBytes(*family.profile, code.barString, code.codeText, count), family, count);
}

TEST(LabelListTest, Warnings) {
  const auto warnings = [](const std::string& text, bool hp, float count = 1) { return WarningsOf(text, hp, count); };
  // Neither text gets a warning: HELLO is well within the 9 characters of Epson, and eight digits
  // are exactly the limit of the LaserJet.
  EXPECT_TRUE(warnings("HELLO", false).empty());
  EXPECT_TRUE(warnings("12345678", true).empty());
  EXPECT_EQ(warnings("HELLO WORLD", false),
            std::vector<std::string>{"\"HELLO WORLD\" is too long for one printer line: its bar rows are broken "
                                     "across printer lines and it will not scan (at /1 at most 9 characters fit "
                                     "with the IBM/Epson profile)"});
  // One character over the limit leaves both rows whole but apart on the LaserJet.
  EXPECT_EQ(warnings("123456789", true),
            std::vector<std::string>{"\"123456789\" is too long for one printer line: its two bar rows are printed "
                                     "apart and may not scan (at /1 at most 8 characters fit with the HP LaserJet "
                                     "profile)"});
  // With one character more a row is itself broken, so the wording changes between 9 and 10
  // characters.
  EXPECT_EQ(warnings("1234567890", true),
            std::vector<std::string>{"\"1234567890\" is too long for one printer line: one of its bar rows is broken "
                                     "across printer lines, and only the other may scan (at /1 at most 8 characters "
                                     "fit with the HP LaserJet profile)"});
  EXPECT_EQ(warnings("BIN_07", false),
            std::vector<std::string>{"\"BIN_07\": \"_\" draws no bars; the bar code reads \"BIN07\""});
  // The characters without bars are named together in one warning, and the tab is shown as an
  // escape so that the message stays on one line.
  EXPECT_EQ(warnings("!A\t", false),
            std::vector<std::string>{"\"!A\\t\": \"!\", \"\\t\" draw no bars; the bar code does not read at all"});
  // Ten characters are over the limit of 8 and the exclamation mark draws no bars; the two
  // warnings do not replace each other.
  EXPECT_EQ(warnings("ABCDEFGH!J", true).size(), 2u);
}

// What a list warns of, beyond the printer line: each line, its warnings.
TEST(LabelListTest, WarningsThatAreRight) {
  using Lines = std::vector<std::string>;
  // Blanks at both ends share one warning, each end with its own count. A text of blanks alone
  // gets a warning of its own instead of those for its ends, and a blank between characters is no
  // reason to warn, nor is an empty text.
  const std::pair<std::string, Lines> cases[] = {
      // After a skipped character the next one's first bar decides.
      {"_HELLO", {"\"_HELLO\": \"_\" draws no bars; the bar code reads \"HELLO\""}},
      {"_X", {"\"_X\": \"_\" draws no bars; the bar code does not read at all"}},
      {"A*B", {"\"A*B\": a \"*\" inside the text ends the bar code there; no reader reads it"}},
      {"A-01-1  ", {"\"A-01-1  \": the bar code ends with 2 blanks, which a reader reads as part of the text"}},
      {" A", {"\" A\": the bar code begins with 1 blank, which a reader reads as part of the text"}},
      {"  A ",
       {"\"  A \": the bar code begins with 2 blanks and ends with 1 blank, which a reader reads as part of the "
        "text"}},
      {"   ", {"\"   \": the line holds only blanks; it is printed as a label of 3 blanks, not skipped"}},
      {" ", {"\" \": the line holds only blanks; it is printed as a label of 1 blank, not skipped"}},
      {"A B", {}},
      {"", {}},
      {"*", {"\"*\": a \"*\" inside the text ends the bar code there; no reader reads it"}},
  };
  // All these lines have at most 9 characters, so on Epson at /1 no warning about the length can
  // mix with the ones expected.
  for (const auto& [line, expected] : cases) EXPECT_EQ(WarningsOf(line, false), expected) << line;
}

// Characters that the printer lacks are named as typed; in a UTF-8 locale
// the others are named as typed too.
TEST(LabelListTest, WarningsNameTypedCharacters) {
  using Lines = std::vector<std::string>;
  // The two warnings answer different questions, and the one about the code page comes first. Ü is
  // in code page 437 but has no bars, so it gets only the second; € lacks both and gets two. The
  // byte FF is not valid UTF-8 and is quoted as it stands.
  const std::pair<std::string, Lines> cases[] = {
      {"ŁÓDŹ-1",
       {"\"ŁÓDŹ-1\": \"Ł\", \"Ó\", \"Ź\" are not in code page 437, the printer's characters; printed as \"?\"",
        "\"ŁÓDŹ-1\": \"Ł\", \"Ó\", \"Ź\" draw no bars; the bar code does not read at all"}},
      {"KÜHL-1", {"\"KÜHL-1\": \"Ü\" draws no bars; the bar code reads \"KHL-1\""}},
      {"A€",
       {"\"A€\": \"€\" is not in code page 437, the printer's characters; printed as \"?\"",
        "\"A€\": \"€\" draws no bars; the bar code reads \"A\""}},
      {"A\xFF", {"\"A\xFF\": \"\xFF\" draws no bars; the bar code reads \"A\""}},
  };
  for (const auto& [line, expected] : cases)
    EXPECT_EQ(WarningsOf(line, false, 1, TypedEncoding::kUtf8), expected) << line;
  // The warning about missing characters can also be had alone, without building a bar code.
  const LabelText text = LabelTextOfLine("Ł", TypedEncoding::kUtf8);
  EXPECT_EQ(MissingCharactersWarning(text),
            "\"Ł\": \"Ł\" is not in code page 437, the printer's characters; printed as \"?\"");
  // A question mark that was typed is not a replacement, although it prints the same, so it must
  // not be reported as missing.
  EXPECT_EQ(MissingCharactersWarning(LabelTextOfLine("A?", TypedEncoding::kUtf8)), "");
}

TEST(LabelListTest, Texts) {
  // Only 1 takes the singular; 0 is worded as a plural, and the two counts in the line are worded
  // independently.
  EXPECT_EQ(ListSummaryText(20, 1), "20 labels sent, 1 empty line skipped");
  EXPECT_EQ(ListSummaryText(1, 0), "1 label sent, 0 empty lines skipped");
  // The total is given only when it is known; without it the text is the bare count.
  EXPECT_EQ(ListProgressText(12, 40), "12 of 40 labels sent");
  EXPECT_EQ(ListProgressText(12, std::nullopt), "12 labels sent");
  EXPECT_EQ(NotSentText("A7", 14), "\"A7\" is the first label not sent; 14 labels were not sent");
  // Control characters in labels and file names are escaped in messages, so that an ESC cannot act
  // on the console.
  EXPECT_EQ(NotSentText("A\x1b", 1), "\"A\\x1B\" is the first label not sent; 1 label was not sent");
  // A path of "-" is reported as standard input, not by its sign.
  EXPECT_EQ(NotSentRestUnreadText("A7", "-"),
            "\"A7\" is the first label not sent; the rest of standard input was not read");
  EXPECT_EQ(NotSentRestUnreadText("A7", "in\x1b"),
            "\"A7\" is the first label not sent; the rest of in\\x1B was not read");
  EXPECT_EQ(ReadFailureText("Connection reset by peer", 3, 2),
            "cannot read: Connection reset by peer; no label from line 3 on was sent, 2 labels before it");
}

}  // namespace
}  // namespace lumvar

namespace lumvar {
namespace {

// The account names the first label whose last byte is not delivered, and
// counts the labels from it on; a job taken whole or not at all keeps only
// its first label.
TEST(LabelAccountTest, FirstLabelNotDelivered) {
  struct Case {
    PortDelivery delivery;
    const char* named;  // nullptr: every label is delivered
    long count;
  };
  // Three labels of 10 bytes: they end at 10, 20 and 30.
  const Case cases[] = {
      {{30, true, 0}, "A", 3},  {{30, true, 9}, "A", 3},      {{30, true, 10}, "B", 2},
      {{30, true, 29}, "C", 1}, {{30, true, 30}, nullptr, 0}, {{30, false, 25}, "C", 1},  // only what the system took
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delivery.delivered);
    LabelAccount account;
    // The account counts its labels, so one more than that count is the line number here; no line
    // is skipped in this list.
    for (const char* text : {"A", "B", "C"}) AddLabel(account, account.labels + 1, text, 10);
    const LabelsNotSent notSent = FirstLabelNotSent(account, c.delivery);
    if (!c.named) {
      EXPECT_EQ(notSent.first, nullptr);
      continue;
    }
    ASSERT_NE(notSent.first, nullptr);
    EXPECT_EQ(notSent.first->text, c.named);
    // The index counts from 0 and the line from 1; they go in step because each line gave a label.
    EXPECT_EQ(notSent.first->line, notSent.first->index + 1);
    EXPECT_EQ(notSent.count, c.count);
    // Forgetting what is delivered changes nothing of the answer.
    ForgetDelivered(account, c.delivery);
    // Delivered labels are gone from the front of the pending ones, yet the count stays right
    // because it does not depend on them being kept.
    EXPECT_EQ(account.pending.front().text, c.named);
    EXPECT_EQ(FirstLabelNotSent(account, c.delivery).count, c.count);
  }
  // With a spooler that takes jobs whole, no single label can be the place where it broke off, so
  // the answer is the first label and the full count.
  LabelAccount whole;
  PortDelivery spooler{0, true, 0};
  spooler.wholeJobOnly = true;
  for (int i = 0; i < 1000; ++i) {
    AddLabel(whole, i + 1, "L" + std::to_string(i + 1), 10);
    ForgetDelivered(whole, spooler);
  }
  // After 1000 labels one entry is left, so a long list does not fill memory with texts that can
  // no longer be named.
  EXPECT_EQ(whole.pending.size(), 1u);
  EXPECT_EQ(FirstLabelNotSent(whole, spooler).first->text, "L1");
  EXPECT_EQ(FirstLabelNotSent(whole, spooler).count, 1000);
}

TEST(LabelAccountTest, NotesSayWhatIsNotKnown) {
  // When the delivered bytes are known exactly there is nothing to add, and the note is empty.
  PortDelivery exact{30, true, 10};
  EXPECT_EQ(DeliveryNote(exact), "");
  EXPECT_EQ(DeliveryNote(PortDelivery{}), "") << "nothing was taken";
  EXPECT_EQ(DeliveryNote(PortDelivery{30, false, 30}),
            "; the system cannot tell what reached the printer: a label counts as sent once the system took it");
  // The same numbers with the reset flag set: the count alone no longer tells the whole story, so
  // a note appears.
  PortDelivery reset = exact;
  reset.reset = true;
  EXPECT_EQ(DeliveryNote(reset),
            "; the printer reset the connection, and it may also have lost labels it had taken but not yet printed");
  PortDelivery spooler{30, true, 0};
  spooler.wholeJobOnly = true;
  EXPECT_EQ(DeliveryNote(spooler), "; the spooler did not accept the job whole, so no label of it was printed");
  // Only this flag changes, and the statement that nothing was printed gives way to one that
  // leaves it open, since no answer proves neither.
  spooler.acknowledged = false;
  EXPECT_EQ(DeliveryNote(spooler),
            "; the spooler did not answer at the end of the job: it may print all of its labels, or none");
  EXPECT_EQ(EndNotConfirmedText(3, exact),
            "the printer did not confirm the end of the job: the 3 labels sent may not all have arrived");
}

// The list's request from the leading words: the file named after --batch,
// the style of --tall and --check, and only options after them.
TEST(LabelListTest, CommandLineAfterLeadingWords) {
  const ListCommandLine read = ReadListCommandLine(std::string("list.txt"), {"/HP", "/5"}, {true, true});
  ASSERT_TRUE(read);
  const ListRequest& request = *read;
  EXPECT_EQ(request.path, "list.txt");
  EXPECT_TRUE(request.options.hp);
  EXPECT_EQ(request.options.positionCount, 5);
  EXPECT_TRUE(request.options.style.tall);
  EXPECT_TRUE(request.options.style.check);
  // Without a file name the request is a usage error even if no option is wrong.
  EXPECT_TRUE(IsUsageError(ReadListCommandLine(std::nullopt, {}, {})));
  // The style is handed over separately, already read, so --tall among the later words is refused,
  // and the message quotes the word.
  const ListCommandLine late = ReadListCommandLine(std::string("list.txt"), {"/HP", "--tall"}, {});
  ASSERT_TRUE(IsUsageError(late));
  EXPECT_EQ(std::get<ListUsageError>(late.Failure()).message,
            "'--tall' is no option: after --batch FILE come only /HP and /n");
}

// A tall label too long for its rows is warned of by all its rows.
TEST(LabelListTest, WarningsOfTallLabels) {
  // Nine characters are one over the limit at /1. The message says "its bar rows" rather than "its
  // two bar rows", since a tall label has more, and it names --tall beside the profile.
  const FamilyFacts& hp = FactsOf(PrinterFamily::kHp);
  const LabelText text = LabelTextOfLine("123456789", TypedEncoding::kBytes);
  const BarCode code = BuildBarString(text.printed);
  const std::string printed = *PrintedBytes(*hp.profile, code.barString, code.codeText, 1, true);
  EXPECT_EQ(LabelWarnings(text, code, printed, hp, 1, true),
            std::vector<std::string>{"\"123456789\" is too long for one printer line: its bar rows are printed apart "
                                     "and may not scan (at /1 at most 8 characters fit with the HP LaserJet profile "
                                     "and --tall)"});
  // Eight characters are the limit for tall labels on this printer too, and give no warning.
  const LabelText fits = LabelTextOfLine("12345678", TypedEncoding::kBytes);
  const BarCode fitting = BuildBarString(fits.printed);
  EXPECT_TRUE(LabelWarnings(fits, fitting, *PrintedBytes(*hp.profile, fitting.barString, fitting.codeText, 1, true), hp,
                            1, true)
                  .empty());
  // The check character is Code 39's modulo 43 sum: H, E, L, L, O are 17, 14, 21, 21 and 24,
  // together 97, which leaves 11, the value of B. The tall style on its own leaves the text as it
  // is.
  EXPECT_EQ(BuildStyledBarString("HELLO", {false, true}).codeText, "*HELLOB*");
  EXPECT_EQ(BuildStyledBarString("HELLO", {true, false}).codeText, "*HELLO*");
}

// A progress line keeps to one row and leaves the last column free: the
// start of the file's name goes first, then the end of the message.
TEST(LabelListTest, ProgressFitsTheConsole) {
  // The name part has 17 bytes and the message 18, so 36 columns are just enough for the 35 and
  // the free one. With 35 columns, 34 are usable: 18 for the message, 3 for the dots and 13 for
  // the end of the name. At 22 only the dots would be left of the name, so it goes entirely, and
  // at 10 the message is cut to 9. A width of 0 sets no limit. In the last case 9 bytes of the
  // name would fit, but the first of them is the second half of ü, so 8 are kept.
  const struct {
    std::string_view where, message;
    int columns;
    std::string_view fitted;
  } cases[] = {
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 0, "lumvar: a.txt:3: 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 36, "lumvar: a.txt:3: 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 35, "...ar: a.txt:3: 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 23, "... 3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 22, "3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 21, "3 of 9 labels sent"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 10, "3 of 9 la"},
      {"lumvar: a.txt:3: ", "3 of 9 labels sent", 1, ""},
      // Not inside a character of the name.
      {"lumvar: \xC3\xBC.txt:3: ", "1 label sent", 25, "....txt:3: 1 label sent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    EXPECT_EQ(FitToColumns(c.where, c.message, c.columns), c.fitted);
  }
}

}  // namespace
}  // namespace lumvar
