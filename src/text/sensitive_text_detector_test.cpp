#include "text/sensitive_text_detector.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/enum_names.hpp"

namespace vantorel {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// What is found in `text`, each as "kind letters".
std::vector<std::string> foundIn(std::string_view text,
                                 std::shared_ptr<PhoneNumberFinder> phones = nullptr) {
  std::vector<std::string> found;
  std::size_t end = 0;
  const SensitiveTextDetector detector(std::move(phones), {"DE", "US"});
  for (const SensitiveMatch& match : detector.matches(text)) {
    EXPECT_GE(match.range.begin, end);
    EXPECT_LE(match.range.end, text.size());
    end = match.range.end;
    found.push_back(std::string(nameOf(match.kind)) + " " +
                    std::string(text.substr(match.range.begin, match.range.length())));
  }
  return found;
}

TEST(SensitiveTextDetectorTest, CardsAreKnownByTheirCheckDigit) {
  EXPECT_THAT(foundIn("pay 4111 1111 1111 1111."), ElementsAre("cardNumber 4111 1111 1111 1111"));
  EXPECT_THAT(foundIn("pay 4111 1111 1111 1112."), IsEmpty());
  EXPECT_THAT(foundIn("5500-0000-0000-0004"), ElementsAre("cardNumber 5500-0000-0000-0004"));
  EXPECT_THAT(foundIn("411111111111"), IsEmpty());
  EXPECT_THAT(foundIn("41111111111111111111"), IsEmpty());
  EXPECT_THAT(foundIn("-4111111111111111 4111111111111111-"), IsEmpty());
  // Digits of other scripts count as well.
  EXPECT_THAT(foundIn("٤١١١١١١١١١١١١١١١"), ElementsAre("cardNumber ٤١١١١١١١١١١١١١١١"));
  // What stands beside a number on a form is no part of it.
  EXPECT_THAT(foundIn("12 4111 1111 1111 1111 07/29"),
              ElementsAre("cardNumber 4111 1111 1111 1111"));
  EXPECT_THAT(foundIn("1 2 3 4 5 6 7 8 9 1 2 3 4 4111 1111 1111 1111"),
              ElementsAre("cardNumber 4111 1111 1111 1111"));
}

TEST(SensitiveTextDetectorTest, AccountsAreKnownByTheirCheckDigits) {
  EXPECT_THAT(foundIn("GB82 WEST 1234 5698 7654 32"),
              ElementsAre("iban GB82 WEST 1234 5698 7654 32"));
  EXPECT_THAT(foundIn("GB82 WEST 1234 5698 7654 33"), IsEmpty());
  EXPECT_THAT(foundIn("PAY TO GB82 WEST 1234 5698 7654 32 NOW OR NEVER"),
              ElementsAre("iban GB82 WEST 1234 5698 7654 32"));
  EXPECT_THAT(foundIn("AB12 DE89 3704 0044 0532 0130 00"),
              ElementsAre("iban DE89 3704 0044 0532 0130 00"));
}

TEST(SensitiveTextDetectorTest, TokensAndKeysEndWhereTheyEnd) {
  EXPECT_THAT(foundIn("(eyJhbGci.eyJz.SflK)"), ElementsAre("jwt eyJhbGci.eyJz.SflK"));
  EXPECT_THAT(foundIn("eyJhbGci.eyJz"), IsEmpty());
  EXPECT_THAT(foundIn("AKIAIOSFODNN7EXAMPLE"), ElementsAre("apiKey AKIAIOSFODNN7EXAMPLE"));
  EXPECT_THAT(foundIn("xAKIAIOSFODNN7EXAMPLE AKIAIOSFODNN7EXAMPLEx 1AKIAIOSFODNN7EXAMPLE"),
              IsEmpty());
  const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef";
  EXPECT_THAT(foundIn(hex), ElementsAre("hexSecret " + hex));
  EXPECT_THAT(foundIn(hex.substr(1)), IsEmpty());
  EXPECT_THAT(foundIn("0123456789abcdef0123456789ABCDEF0123456789abcde"), IsEmpty());
  EXPECT_THAT(foundIn("dGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyMTM="),
              ElementsAre("hexSecret dGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyMTM="));
  EXPECT_THAT(foundIn("/home/Jane/Projects2/something/long/path/to/Sources"), IsEmpty());
}

TEST(SensitiveTextDetectorTest, LinksEndBeforeThePunctuationOfTheirSentence) {
  EXPECT_THAT(foundIn("(see https://example.com/a_(b)?x=1, or http://x.org/.)"),
              ElementsAre("url https://example.com/a_(b)?x=1", "url http://x.org/"));
  EXPECT_THAT(foundIn("<https://münchen.de/straße> “www.example.org”"),
              ElementsAre("url https://münchen.de/straße", "url www.example.org"));
  EXPECT_THAT(foundIn("请访问example.com谢谢 or example.co.uk:8080/x."),
              ElementsAre("url example.com", "url example.co.uk:8080/x"));
  EXPECT_THAT(foundIn("postgres://user:secret@db.internal:5432/prod"),
              ElementsAre("url postgres://user:secret@db.internal:5432/prod"));
  for (const char* const plain :
       {"v1.2.3 and 10.0.19041.1", "see main.rs, README.md, lib.so.6, app.py or a/b.com",
        "list.at(0), std.io::x, com.example.io", "e.g. this, i.e. that, at 5 p.m.", "http:// ://x",
        "ASP.NET Node.js", "icon@2x.png lodash@4.17.21 react@18.0.0-rc.next @someone"}) {
    EXPECT_THAT(foundIn(plain), IsEmpty()) << plain;
  }
}

TEST(SensitiveTextDetectorTest, MailIsToldFromLinks) {
  EXPECT_THAT(foundIn("mailto:jane@example.com?subject=x, https://example.com"),
              ElementsAre("email mailto:jane@example.com?subject=x", "url https://example.com"));
  EXPECT_THAT(foundIn("'o'hara+news@mail.example.org'. to=jörg@büro.internal"),
              ElementsAre("email o'hara+news@mail.example.org", "email jörg@büro.internal"));
}

TEST(SensitiveTextDetectorTest, AddressesOfFiveCountries) {
  for (const char* const address :
       {"350 Fifth Ave, Suite 3300, New York, NY 10118", "Springfield, IL 62704-1234",
        "P.O. Box 123, Springfield, MO 65801", "Flat 4, 221B Baker Street\nLondon\nNW1 6XE",
        "Lange Straße 12 b\nD-10115 Berlin", "Am Markt 3, 99423 Weimar",
        "12 bis, rue de la République\n75001 Paris",
        "8 avenue des Champs-Élysées, 75008 PARIS CEDEX 08",
        "Nieuwe Keizersgracht 123-A\n1018 VC Amsterdam", "1017 AB Den Haag"}) {
    const std::string text = std::string("She lives at ") + address + "; he does not.";
    EXPECT_THAT(foundIn(text), ElementsAre(std::string("address ") + address));
  }
  EXPECT_THAT(foundIn("Version 10 Windows, 5 Way, Platz 3; 10000 Euro. Im Jahr 2020"), IsEmpty());
}

TEST(SensitiveTextDetectorTest, WhatIsInsideALinkIsToldFromItAndAllOfItIsCovered) {
  EXPECT_THAT(foundIn("https://example.com/?token=eyJhbGci.eyJz.SflK&x=1"),
              ElementsAre("url https://example.com/?token", "jwt eyJhbGci.eyJz.SflK", "url x=1"));
}

/// Takes each run of digits for a number, and counts what it was shown.
class DigitFinder final : public PhoneNumberFinder {
 public:
  std::size_t shown = 0;
  bool isBroken = false;

  Result<std::vector<TextRange>> find(std::string_view text,
                                      const std::vector<std::string>&) override {
    ++shown;
    if (isBroken) return failed(FailureKind::notFound, "is not installed");
    const std::size_t begin = text.find_first_of("+(0123456789");
    const std::size_t end = text.find_last_of("0123456789") + 1;
    return std::vector<TextRange>{{begin, end}};
  }
};

TEST(SensitiveTextDetectorTest, NumbersAreLookedForWhereDigitsAre) {
  const auto finder = std::make_shared<DigitFinder>();
  EXPECT_THAT(foundIn("call (030) 90 18 20, or +49 30 901820; room 12 in 2024", finder),
              ElementsAre("phone (030) 90 18 20", "phone +49 30 901820"));
  EXPECT_EQ(finder->shown, 2U);
  finder->isBroken = true;
  EXPECT_THAT(foundIn("call (030) 90 18 20, not 90 18 20", finder),
              ElementsAre("phone (030) 90 18 20"));
}

TEST(SensitiveTextDetectorTest, DigitsWithoutEndDoNotOccupyTheFinderForEver) {
  const auto finder = std::make_shared<DigitFinder>();
  std::string text;
  for (int i = 0; i < 50'000; ++i) text += "030 " + std::to_string(100'000 + i) + ", ";
  EXPECT_EQ(foundIn(text, finder).size(), 50'000U);
  EXPECT_LT(finder->shown, 3'000U);
}

TEST(SensitiveTextDetectorTest, BytesThatAreNoTextHideNothingBesideThem) {
  EXPECT_THAT(foundIn("\xFF\xC3 jane@example.com \xE2\x82 AKIAIOSFODNN7EXAMPLE\xFF"),
              ElementsAre("email jane@example.com", "apiKey AKIAIOSFODNN7EXAMPLE"));
}

}  // namespace
}  // namespace vantorel
