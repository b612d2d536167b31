#include <gtest/gtest.h>

#include "procinfo/OutsideText.h"

namespace kestrin {
namespace {

TEST(OutsideText, ControlsThatReorderTextAreWrittenOut) {
    const struct {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"plain name", "plain name"},
        {"\xe2\x80\xae"
         "gpj.exe",
         "<U+202E>gpj.exe"},  // right-to-left override
        {"a\xe2\x80\xaa"
         "b\xe2\x80\xac",
         "a<U+202A>b<U+202C>"},
        {"\xe2\x81\xa6x\xe2\x81\xa9", "<U+2066>x<U+2069>"},  // isolates
        {"m\xe2\x80\x8e\xe2\x80\x8f", "m<U+200E><U+200F>"},  // marks
        {"\xd8\x9c", "<U+061C>"},                            // Arabic letter mark
        {"caf\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",
         "caf\xc3\xa9 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
        {"<b>bold</b>", "<b>bold</b>"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutsideText(std::string(c.utf8)), QString::fromUtf8(c.shown)) << c.shown;
        EXPECT_EQ(OutsideText(QString::fromUtf8(c.utf8)), QString::fromUtf8(c.shown)) << c.shown;
    }
}

}  // namespace
}  // namespace kestrin
