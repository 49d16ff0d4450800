// An INI file read as plain text: what a value is, and what is no INI file.
#include "config/ini_text.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(IniText, ValuesAsWritten)
{
    // Keys come back as "Section/Name". The text covers comments, blanks and tabs around names and
    // values, an empty value, CRLF endings, and a second section.
    const auto values = config::parseIniText("; a comment\n# another\n[Servers]\n"
                                             "UpdateHost = upd.example:8080 ; where updates come from\n"
                                             "  WebSiteHost=\twww.example\t\n"
                                             "Empty=\n[Encrypted]\r\nHosts=a.example, b.example,\r\n"
                                             "Quoted=\"x;y\"\nSemicolonInside=a;b\n");
    ASSERT_TRUE(values);
    EXPECT_EQ(values->value("Servers/UpdateHost"), "upd.example:8080") << "blanks and a trailing comment go";
    EXPECT_EQ(values->value("Servers/WebSiteHost"), "www.example");
    // contains tells a key written with an empty value apart from a key that is absent.
    EXPECT_TRUE(values->contains("Servers/Empty"));
    EXPECT_EQ(values->value("Servers/Empty"), "");
    EXPECT_EQ(values->value("Encrypted/Hosts"), "a.example, b.example,") << "no lists: the text stays";
    EXPECT_EQ(values->value("Encrypted/Quoted"), "\"x;y\"") << "no quotes or escapes";
    EXPECT_EQ(values->value("Encrypted/SemicolonInside"), "a;b") << "only a blank before ';' starts a comment";
    // Comment and section lines add no keys, leaving the six written ones.
    EXPECT_EQ(values->size(), 6);
}

TEST(IniText, WhatIsNoIniFile)
{
    struct {
        const char *why;
        QByteArray text;
    } cases[] = {
        {"a line that is neither key nor section", "[S]\njust words\n"},
        {"a key without a name", "[S]\n=value\n"},
        {"an open section", "[S\nk=v\n"},
        {"an empty section name", "[]\nk=v\n"},
        {"a NUL byte", QByteArray("[S]\nk=v\0w\n", 10)},
        {"text that is not UTF-8", "[S]\nk=\xff\xfe\n"},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(config::parseIniText(c.text)) << c.why;
    // Empty input succeeds with no values rather than counting as malformed.
    EXPECT_TRUE(config::parseIniText("")) << "an empty file is an INI file without values";
}

} // namespace
