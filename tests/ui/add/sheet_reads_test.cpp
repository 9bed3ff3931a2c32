/*
 * Tests that read_clipboard and read_image_file turn a clipboard or a picked file into a
 * ReadOutcome: ReadTexts with the decoded texts and a nothing-found text, ReadMessage with an
 * error text, or ReadCancelled. FakeClipboard and FakePicker return whatever the test put in their
 * fields, and fake_decode stands in for the image decoder, so test "images" are plain text. Each
 * test runs a table of cases in a loop and checks the outcome's alternative first, then its
 * fields.
 */
#include "ui/add/sheet_reads.hpp"

#include <gtest/gtest.h>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace vestrel::ui {
namespace {

// Image "files" of this test: "IMG:" followed by the texts of their codes, separated by "|".
std::expected<std::vector<std::string>, ImageFileError> fake_decode(std::span<const std::uint8_t> bytes) {
  // A non-owning view over the bytes, valid only while the span's storage lives; it is used and
  // copied out before returning.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text.starts_with("IMG:")) return std::unexpected(ImageFileError::NotAnImage);
  std::vector<std::string> texts;
  // Splits after the prefix: "IMG:one|two" gives "one" then "two", and "IMG:" alone gives an empty
  // list, which the "an image without codes" case relies on.
  for (std::string_view rest = text.substr(4); !rest.empty();) {
    const auto bar = rest.find('|');
    texts.emplace_back(rest.substr(0, bar));
    // The npos branch is needed: npos + 1 wraps to 0, so substr(bar + 1) would return the whole
    // rest again and loop forever.
    rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  }
  return texts;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

class FakeClipboard final : public ClipboardReader {
 public:
  std::optional<std::vector<std::uint8_t>> image;
  std::optional<std::string> text;
  // Counts read_text calls so the test can check that the text is never consulted when an image is
  // present.
  int text_reads = 0;
  std::optional<std::vector<std::uint8_t>> read_image() override { return image; }
  std::optional<std::string> read_text() override {
    ++text_reads;
    return text;
  }
};

TEST(SheetReads, Clipboard) {
  struct Case {
    const char* name;
    std::optional<std::string> image;
    std::optional<std::string> text;
    ReadOutcome expected;
  };
  const std::string link = "otpauth://totp/A:b?secret=JBFHX9CSUMMI2IFV";
  // The link case expects surrounding spaces, newlines and tabs trimmed but the upper case kept. "
  // otpau " trims to five bytes and gets the same kClipboardEmptyText as any text that is not a
  // link.
  const Case cases[] = {
      {"an image wins over a text", "IMG:from the image", link,
       ReadTexts{{"from the image"}, kNothingInClipboardImageText}},
      {"an image without codes", "IMG:", link, ReadTexts{{}, kNothingInClipboardImageText}},
      {"an image that does not decode", "garbage", link, ReadMessage{std::string(kBadClipboardImageText)}},
      {"a link, trimmed, in its case", std::nullopt, "  \n OTPAUTH-MIGRATION://offline?data=AB \t",
       ReadTexts{{"OTPAUTH-MIGRATION://offline?data=AB"}, kNothingInClipboardImageText}},
      {"a text that is not a link", std::nullopt, "hello world", ReadMessage{std::string(kClipboardEmptyText)}},
      {"fewer than 7 bytes", std::nullopt, " otpau ", ReadMessage{std::string(kClipboardEmptyText)}},
      {"nothing at all", std::nullopt, std::nullopt, ReadMessage{std::string(kClipboardEmptyText)}},
  };
  for (const auto& c : cases) {
    FakeClipboard clipboard;
    if (c.image) clipboard.image = bytes_of(*c.image);
    clipboard.text = c.text;
    const ReadOutcome outcome = read_clipboard(clipboard, fake_decode);
    // Asserting on the index first keeps the std::get calls below from throwing bad_variant_access
    // when the alternatives differ.
    ASSERT_EQ(outcome.index(), c.expected.index()) << c.name;
    if (const auto* texts = std::get_if<ReadTexts>(&outcome)) {
      EXPECT_EQ(texts->texts, std::get<ReadTexts>(c.expected).texts) << c.name;
      EXPECT_EQ(texts->nothing_found, std::get<ReadTexts>(c.expected).nothing_found) << c.name;
    } else {
      EXPECT_EQ(std::get<ReadMessage>(outcome).text, std::get<ReadMessage>(c.expected).text) << c.name;
    }
    // Only image cases check this, including the one whose image fails to decode: a bad image
    // gives its own message rather than falling back to the text.
    if (c.image) {
      EXPECT_EQ(clipboard.text_reads, 0) << c.name << ": the text is not read beside an image";
    }
  }
}

class FakePicker final : public ImageFilePicker {
 public:
  // A path is a picked file, an empty optional a cancelled dialog, and Unavailable no dialog at
  // all.
  std::expected<std::optional<std::filesystem::path>, Unavailable> answer;
  std::expected<std::optional<std::filesystem::path>, Unavailable> pick_image() override { return answer; }
};

TEST(SheetReads, ImageFile) {
  test_support::TempDir dir;
  // The file's contents, not its .png extension, decide: fake_decode reads "IMG:" text, and
  // notes.txt fails as NotAnImage.
  test_support::write_file_text(dir.path() / "qr.png", "IMG:one|two");
  test_support::write_file_text(dir.path() / "notes.txt", "not an image");
  using Answer = std::expected<std::optional<std::filesystem::path>, ImageFilePicker::Unavailable>;
  struct Case {
    const char* name;
    Answer answer;
    ReadOutcome expected;
  };
  // A missing path, a folder and an unavailable dialog all give the same kFileOpenFailedText,
  // while a readable non-image gives kNotAnImageText.
  const Case cases[] = {
      {"codes", std::optional(dir.path() / "qr.png"), ReadTexts{{"one", "two"}, kNothingInImageText}},
      {"cancelled", std::optional<std::filesystem::path>(), ReadCancelled{}},
      {"no dialog on this desktop", std::unexpected(ImageFilePicker::Unavailable{}),
       ReadMessage{std::string(kFileOpenFailedText)}},
      {"missing file", std::optional(dir.path() / "gone.png"), ReadMessage{std::string(kFileOpenFailedText)}},
      {"a folder", std::optional(dir.path()), ReadMessage{std::string(kFileOpenFailedText)}},
      {"not an image", std::optional(dir.path() / "notes.txt"), ReadMessage{std::string(kNotAnImageText)}},
  };
  for (const auto& c : cases) {
    FakePicker picker;
    picker.answer = c.answer;
    const ReadOutcome outcome = read_image_file(picker, fake_decode);
    ASSERT_EQ(outcome.index(), c.expected.index()) << c.name;
    if (const auto* texts = std::get_if<ReadTexts>(&outcome)) {
      EXPECT_EQ(texts->texts, std::get<ReadTexts>(c.expected).texts) << c.name;
      // Every ReadTexts from a file carries kNothingInImageText, unlike the clipboard's
      // kNothingInClipboardImageText.
      EXPECT_EQ(texts->nothing_found, kNothingInImageText) << c.name;
    } else if (const auto* message = std::get_if<ReadMessage>(&outcome)) {
      EXPECT_EQ(message->text, std::get<ReadMessage>(c.expected).text) << c.name;
    }
  }
}

}  // namespace
}  // namespace vestrel::ui
