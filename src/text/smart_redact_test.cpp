#include "text/smart_redact.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/enum_names.hpp"
#include "platform/testing/fake_text_recogniser.hpp"
#include "platform/testing/fake_visual_detector.hpp"
#include "platform/testing/quiet_log.hpp"

namespace vantorel {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr PixelSize page{1200, 400};

/// White, with the outlines of the letters of `reading` in black ink.
Image pageWith(const PictureReading& reading) {
  MutableImage image(reading.size, PixelFormat::bgrx);
  for (int y = 0; y < reading.size.height; ++y) std::ranges::fill(image.row(y), 0xFF);
  const auto paint = [&](const PixelRect& box) {
    for (int y = box.y; y < box.bottom(); ++y) {
      const bool isEdge = y == box.y || y == box.bottom() - 1;
      for (int x = box.x; x < box.right(); x += isEdge ? 1 : box.width - 1) {
        std::ranges::fill(image.row(y).subspan(static_cast<std::size_t>(x) * 4, 4), 0x20);
      }
    }
  };
  for (const ReadBlock& block : reading.blocks) {
    for (const ReadLine& line : block.lines) {
      for (const ReadWord& word : line.words) {
        for (const ReadLetter& letter : word.letters) paint(letter.box);
      }
    }
  }
  return std::move(image).finish();
}

class SmartRedactTest : public testing::Test {
 protected:
  SmartRedact::Outcome run(const PictureReading& reading, VisualDetectors enabled = {}) {
    recogniser->onRead = [&, reading](const Image& picture, const ReadingRequest& request) {
      if (request.isOneLine && second) return FakeTextRecogniser::Answer(second(request));
      PictureReading answer = request.isOneLine ? PictureReading() : reading;
      answer.size = picture.size();
      return FakeTextRecogniser::Answer(answer);
    };
    const SmartRedact smartRedact({recogniser, visual, detector});
    auto outcome = smartRedact.run(pageWith(reading), 1, enabled, {});
    EXPECT_TRUE(outcome.has_value());
    return outcome ? *std::move(outcome) : SmartRedact::Outcome();
  }

  /// What is proposed in a picture of `text`, each as "kind letters", a line each.
  std::vector<std::string> proposedIn(std::string_view text) {
    std::vector<std::string> proposed;
    for (const SmartRedact::Proposal& proposal : run(readingOf(text, page)).proposals) {
      proposed.push_back(std::string(nameOf(proposal.kind)) + " " + proposal.text);
    }
    return proposed;
  }

  std::shared_ptr<FakeTextRecogniser> recogniser = std::make_shared<FakeTextRecogniser>();
  std::shared_ptr<FakeVisualDetector> visual = std::make_shared<FakeVisualDetector>();
  std::shared_ptr<SensitiveTextDetector> detector =
      std::make_shared<SensitiveTextDetector>(nullptr, std::vector<std::string>{});
  std::function<PictureReading(const ReadingRequest&)> second;
};

TEST_F(SmartRedactTest, ABoxHoldsItsGlyphsAndNotTheWordsBeside) {
  const TypedLayout layout;
  const auto outcome = run(readingOf("write jane@example.com now", page));
  ASSERT_EQ(outcome.proposals.size(), 1U);
  const Box& box = outcome.proposals.front().rect;
  EXPECT_EQ(outcome.proposals.front().text, "jane@example.com");
  EXPECT_LE(box.x, layout.left + 6 * layout.letterWidth - 2);
  EXPECT_GE(box.right(), layout.left + 22 * layout.letterWidth + 1);
  EXPECT_LE(box.y, layout.top - 2);
  EXPECT_GE(box.bottom(), layout.top + layout.letterHeight + 2);
  EXPECT_GT(box.x, layout.left + 5 * layout.letterWidth - 1);
  EXPECT_LT(box.right(), layout.left + 23 * layout.letterWidth);
  ASSERT_TRUE(outcome.reading.has_value());
  EXPECT_EQ(outcome.reading->text, "write jane@example.com now");
}

TEST_F(SmartRedactTest, InkThatWasNotReadBesideASecretIsCovered) {
  PictureReading drawn = readingOf("key AKIAIOSFODNN7EXAMPLE", page);
  PictureReading read = drawn;
  // The picture has taller glyphs and one more of them than was read.
  auto& word = drawn.blocks[0].lines[0].words[1];
  word.letters.back().box.y -= 4;
  word.letters.back().box.height += 7;
  word.letters.push_back(word.letters.back());
  word.letters.back().box.x += 8;
  const Image picture = pageWith(drawn);
  recogniser->onRead = [&](const Image&, const ReadingRequest& request) {
    return FakeTextRecogniser::Answer(request.isOneLine ? PictureReading() : read);
  };
  const auto outcome = SmartRedact({recogniser, visual, detector}).run(picture, 1, {}, {});
  ASSERT_TRUE(outcome.has_value());
  ASSERT_EQ(outcome->proposals.size(), 1U);
  const PixelRect& last = word.letters.back().box;
  EXPECT_GE(outcome->proposals[0].rect.right(), last.right() + 2);
  EXPECT_LE(outcome->proposals[0].rect.y, last.y - 2);
  EXPECT_GE(outcome->proposals[0].rect.bottom(), last.bottom() + 2);
}

TEST_F(SmartRedactTest, WhatRunsOverLinesIsOneFindWithABoxEach) {
  const auto outcome = run(readingOf("Lange Straße 12\n10115 Berlin", page));
  ASSERT_EQ(outcome.proposals.size(), 2U);
  EXPECT_EQ(outcome.proposals[0].match, outcome.proposals[1].match);
  EXPECT_LT(outcome.proposals[0].rect.bottom(), outcome.proposals[1].rect.bottom());
  EXPECT_EQ(SmartRedact::report(outcome, {}).text, 1);
}

TEST_F(SmartRedactTest, MisreadSecretsAreFound) {
  // Letters taken for others, blanks and ends of lines in their midst.
  EXPECT_THAT(
      proposedIn("token eylhbGciOiJIUzI1NiIsIn. eyJzdWIiOiIxMjM0NT!2Nzg5. SflKxwRJSMeKKF2QT4 ok"),
      ElementsAre("jwt eylhbGciOiJIUzI1NiIsIn. eyJzdWIiOiIxMjM0NT!2Nzg5. SflKxwRJSMeKKF2QT4"));
  EXPECT_THAT(proposedIn("id AKlAIOSF0DNN7EXA MPLE2 set"),
              ElementsAre("apiKey AKlAIOSF0DNN7EXA MPLE2"));
  EXPECT_THAT(proposedIn("key=sk_proj4Kd83hfL2mZQ9x7vB1t"),
              ElementsAre("apiKey sk_proj4Kd83hfL2mZQ9x7vB1t"));
  EXPECT_THAT(proposedIn("card 4lll 1111 11I1 1111 ok"),
              ElementsAre("cardNumber 4lll 1111 11I1 1111"));
  EXPECT_THAT(proposedIn("to DE89 37O4 0044 0532 0l30 00 today"),
              ElementsAre("iban DE89 37O4 0044 0532 0l30 00"));
  EXPECT_THAT(proposedIn("mail jane.doe @ example. com today"),
              ElementsAre("email jane.doe @ example. com"));
  EXPECT_THAT(proposedIn("mail jane.doe©example.com today"),
              ElementsAre("email jane.doe©example.com"));
  EXPECT_THAT(proposedIn("0123456789abcdef0l23456789abcdefO123 456789abcdef rest"),
              ElementsAre("hexSecret 0123456789abcdef0l23456789abcdefO123 456789abcdef"));
  EXPECT_THAT(proposedIn("ghp_a1B2c3D4e5F6g7H8i9J0k1L2\nm3N4o5P6q7R8\nnext line"),
              ElementsAre("apiKey ghp_a1B2c3D4e5F6g7H8i9J0k1L2 m3N4o5P6q7R8",
                          "apiKey ghp_a1B2c3D4e5F6g7H8i9J0k1L2 m3N4o5P6q7R8"));
}

TEST_F(SmartRedactTest, WhatLostItsBeginningOrASignInItsMidstIsFound) {
  EXPECT_THAT(proposedIn("see //intranet.example.com/wiki today"),
              ElementsAre("url //intranet.example.com/wiki"));
  EXPECT_THAT(proposedIn("at WwW.example. com again"), ElementsAre("url WwW.example. com"));
  EXPECT_THAT(proposedIn("at https;//example.com/a now"), ElementsAre("url https;//example.com/a"));
  EXPECT_THAT(proposedIn("at 56 Baker Street, London, SWIA 1AA"),
              ElementsAre("address 56 Baker Street, London, SWIA 1AA"));
  EXPECT_THAT(proposedIn("id ey/BTel81g)9s5-rGOAAXfE2.qD8MBrW6mwi9znLf.Ha-pA22biB3 ok"),
              ElementsAre("jwt ey/BTel81g)9s5-rGOAAXfE2.qD8MBrW6mwi9znLf.Ha-pA22biB3"));
  EXPECT_THAT(proposedIn("id AKIAT4KACWOZRT42XI MY set"),
              ElementsAre("apiKey AKIAT4KACWOZRT42XI MY"));
  // What goes on into another window is not part of the key.
  EXPECT_THAT(proposedIn("key AKIAIOSFODNN7EXAMPLE iremprsertararovar"),
              ElementsAre("apiKey AKIAIOSFODNN7EXAMPLE"));
}

TEST_F(SmartRedactTest, WhatIsReadAgainStaysInItsLine) {
  const TypedLayout layout;
  second = [&](const ReadingRequest&) {
    PictureReading tall = readingOf("pay jane@example.com", page);
    for (ReadWord& word : tall.blocks[0].lines[0].words) {
      for (ReadLetter& letter : word.letters) {
        letter.box.y -= layout.letterHeight;
        letter.box.height += 2 * layout.letterHeight;
      }
    }
    return tall;
  };
  const auto outcome = run(readingOf("pay janeG1exarnple2corn0", page));
  ASSERT_EQ(outcome.proposals.size(), 1U);
  const Box& box = outcome.proposals[0].rect;
  EXPECT_GE(box.y, layout.top - layout.letterHeight / 2);
  EXPECT_LE(box.bottom(), layout.top + layout.letterHeight * 3 / 2);
}

TEST_F(SmartRedactTest, WhatOnlyResemblesASecretStaysAlone) {
  EXPECT_THAT(proposedIn("356a192b7913b04c54574d18c28d46e6395428ab\n"
                         "da4b9237bacccdf19c0760cab7aec4a8359010b0\n"
                         "commit 77de68daecd823babbb58edb1c8e14d7106e83bb fixed it"),
              IsEmpty());
  EXPECT_THAT(
      proposedIn("order 4111 1111 1111 1112 of 2024-01-15, 550e8400-e29b-41d4-a716-446655440000"),
      IsEmpty());
  EXPECT_THAT(
      proposedIn("version 10.0.19041.1 in /usr/share/Projects2/something/long/Sources/Main3/a"),
      IsEmpty());
  EXPECT_THAT(proposedIn("task-oriented words and skills, not-a-token-at-all, AKIRA"), IsEmpty());
  EXPECT_THAT(proposedIn("commit77de68daecd823babbb58edb1c8e14d7106e83bb fixed it"), IsEmpty());
  EXPECT_THAT(proposedIn("Alles Gute, DE89 ist nur der Anfang der Nummer"), IsEmpty());
}

TEST_F(SmartRedactTest, ADoubtfulLineIsReadAgainLarger) {
  second = [&](const ReadingRequest& request) {
    EXPECT_GT(request.enlargement.value_or(0), 1.0);
    return readingOf("pay jane@example.com", page);
  };
  // "@" and the point were not read at all.
  const auto outcome = run(readingOf("pay janeG1exarnple2corn0", page));
  ASSERT_EQ(outcome.proposals.size(), 1U);
  EXPECT_EQ(outcome.proposals[0].kind, SensitiveMatchKind::email);
  recogniser->requests.clear();
  EXPECT_THAT(proposedIn("nothing of the kind is here"), IsEmpty());
  EXPECT_EQ(recogniser->requests.size(), 1U);
}

TEST_F(SmartRedactTest, ATallPageHasItsDoubtfulLinesReadAgainLikeTheScreensItIsMadeOf) {
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += (i > 0 ? "\n" : "") + std::string("pay janeG1exarnple2corn0");
  const QuietLog quiet;  // of those that are too many for a single screen
  (void)run(readingOf(text, {1000, 2'060}));
  EXPECT_EQ(recogniser->requests.size(), 1U + 60U);
  recogniser->requests.clear();
  (void)run(readingOf(text, {1000, 20'000}));
  EXPECT_EQ(recogniser->requests.size(), 1U + 100U);
}

TEST_F(SmartRedactTest, CodesFacesAndWhatCouldNotLook) {
  PictureReading reading = readingOf("plain words", page);
  reading.codes = {{"WIFI:S:home;P:secret;;", "qr", {500, 100, 80, 80}},
                   {"just words", "qr", {700, 100, 80, 80}},
                   {"mailto:jane@example.com", "qr", {900, 100, 80, 80}}};
  visual->facesSeen = std::vector<PixelRect>{{-5, 200, 60, 60}};
  visual->peopleSeen = failed(FailureKind::unsupported, "its model is not installed");
  const QuietLog quiet;
  const auto enabled = VisualDetectors::faces | VisualDetectors::people;
  const auto outcome = run(reading, enabled);
  ASSERT_EQ(outcome.proposals.size(), 3U);
  EXPECT_EQ(outcome.proposals[0].kind, SensitiveMatchKind::hexSecret);
  EXPECT_LT(outcome.proposals[0].rect.x, 500);
  EXPECT_EQ(outcome.proposals[1].kind, SensitiveMatchKind::email);
  EXPECT_EQ(outcome.proposals[2].kind, SensitiveMatchKind::face);
  EXPECT_GE(outcome.proposals[2].rect.x, 0);
  EXPECT_EQ(outcome.unavailable, VisualDetectors::people);
  const auto report = SmartRedact::report(outcome, enabled);
  EXPECT_EQ(report.text, 2);
  EXPECT_EQ(report.faces, 1);
}

TEST_F(SmartRedactTest, APictureThatCannotBeReadAndOneThatIsGivenUpFail) {
  recogniser->onRead = [](const Image&, const ReadingRequest&) -> FakeTextRecogniser::Answer {
    return std::unexpected(RecognitionFailure{RecognitionFailure::Case::unavailable, "no data"});
  };
  const SmartRedact smartRedact({recogniser, visual, detector});
  const Image picture = MutableImage(page, PixelFormat::bgrx).finish();
  EXPECT_EQ(smartRedact.run(picture, 1, {}, {}).error().what,
            RecognitionFailure::Case::unavailable);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(smartRedact.run(picture, 1, {}, stop.get_token()).error().what,
            RecognitionFailure::Case::cancelled);
}

}  // namespace
}  // namespace vantorel
