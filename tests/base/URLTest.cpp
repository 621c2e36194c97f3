#include "base/URL.h"

#include <gtest/gtest.h>

#include <optional>

using namespace verrin;

namespace {

URL parsed(const QString& text)
{
    const std::optional<URL> url = URL::parse(text);
    EXPECT_TRUE(url) << text.toStdString();
    return url.value_or(URL{});
}

std::optional<QString> opt(const char16_t* text)
{
    return QString::fromUtf16(text);
}

}  // namespace

TEST(URL, TakesAReferenceApart)
{
    const URL url = parsed(QStringLiteral("HTTPS://us%20er:p:w@Example.COM:08080/a/b;c?q=1/?#f/?#"));
    EXPECT_EQ(url.scheme, opt(u"HTTPS"));
    EXPECT_EQ(url.user, opt(u"us%20er"));
    EXPECT_EQ(url.password, opt(u"p:w"));
    EXPECT_EQ(url.host, opt(u"Example.COM"));
    EXPECT_EQ(url.port, opt(u"08080"));
    EXPECT_EQ(url.path, u"/a/b;c");
    EXPECT_EQ(url.query, opt(u"q=1/?"));
    EXPECT_EQ(url.fragment, opt(u"f/?%23"));

    const URL relative = parsed(QStringLiteral("../x?"));
    EXPECT_FALSE(relative.scheme);
    EXPECT_FALSE(relative.host);
    EXPECT_EQ(relative.path, u"../x");
    EXPECT_EQ(relative.query, opt(u""));
    EXPECT_FALSE(relative.fragment);

    const URL file = parsed(QStringLiteral("file:///tmp/a"));
    EXPECT_EQ(file.host, opt(u""));
    EXPECT_EQ(file.path, u"/tmp/a");

    const URL literal = parsed(QStringLiteral("http://[::1]:80/"));
    EXPECT_EQ(literal.host, opt(u"[::1]"));
    EXPECT_EQ(literal.port, opt(u"80"));

    // An empty port is the default port.
    EXPECT_FALSE(parsed(QStringLiteral("http://host:/")).port);
    // User information ends at the last "@".
    EXPECT_EQ(parsed(QStringLiteral("http://a@b@host/")).user, opt(u"a%40b"));
}

TEST(URL, WritesValidReferencesBackUnchanged)
{
    for (const char* text : {"http://a/b/c/d;p?q", "mailto:someone@example.com", "urn:isbn:0451450523",
                             "https://user:pw@host:8080/p?q#f", "file:///etc/hosts", "//cdn/x", "?y", "#s", "",
                             "http://[fe80::1]/", "http://h%41st/%7Euser", "about:blank", "g;x=1/../y"}) {
        EXPECT_EQ(parsed(QString::fromUtf8(text)).toString(), QString::fromUtf8(text));
    }
}

TEST(URL, PercentEncodesWhatAComponentMayNotHold)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"http://host/a b/ä", "http://host/a%20b/%C3%A4"},
        {"http://host/100%/%zz/%41", "http://host/100%25/%25zz/%41"},
        {"http://host/[x]\\y?a b=\"c\"#d e#f", "http://host/%5Bx%5D%5Cy?a%20b=%22c%22#d%20e%23f"},
        {"http://us er:pa@ss@host/", "http://us%20er:pa%40ss@host/"},
        {"http://ho st/", "http://ho%20st/"},
        {"http://host/\xF0\x9F\x98\x80", "http://host/%F0%9F%98%80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.text)).toString(), QString::fromUtf8(c.expected)) << c.text;

    // A lone surrogate cannot be written as UTF-8 and stands for U+FFFD.
    QString lone = QStringLiteral("http://host/");
    lone += QChar(0xD800);
    EXPECT_EQ(parsed(lone).path, u"/%EF%BF%BD");
}

TEST(URL, ConvertsHostsOutsideASCIIWithIDNA)
{
    struct Case {
        const char* text;
        const char* host;
    };
    const Case cases[] = {
        {"http://Bücher.DE/", "xn--bcher-kva.de"},
        {"http://münchen.test./", "xn--mnchen-3ya.test."},
        {"http://ｅｘａｍｐｌｅ．ｃｏｍ/", "example.com"},  // full-width forms map to ASCII
        {"http://faß.de/", "xn--fa-hia.de"},                     // nontransitional: ß is kept
        {"http://日本語。jp/", "xn--wgv71a119e.jp"},            // the ideographic full stop is a dot
        // Labels that fail IDNA stay percent-encoded, which web addresses refuse.
        {"http://a\xE2\x80\x8D" "b.de/", "a%E2%80%8Db.de"},  // a zero width joiner between letters
        {"http://\xD7\x90" "a1.de/", "%D7%90a1.de"},          // a right-to-left label ending in Latin
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.text)).host, QString::fromUtf8(c.host)) << c.text;

    // DNS allows 63 octets a label: a longer label outside ASCII is not converted.
    const QString longLabel = QString(60, u'a') + QStringLiteral("ü");
    const URL tooLong = parsed(QStringLiteral("http://%1.de/").arg(longLabel));
    EXPECT_EQ(tooLong.host, QString(60, u'a') + QStringLiteral("%C3%BC.de"));
    // An ASCII host keeps its letter case.
    EXPECT_EQ(parsed(QStringLiteral("http://WWW.Example.com/")).host, opt(u"WWW.Example.com"));
}

TEST(URL, RefusesTextThatIsNoReference)
{
    for (const char* text : {"1a:b", ":x", "-x:y", "http://[::1/", "http://[::1]x/", "http://[a b]/",
                             "http://host:8x/", "http://a:b:c/", "http://host:-1/"}) {
        EXPECT_FALSE(URL::parse(QString::fromUtf8(text))) << text;
    }
}

// The examples of RFC 3986, section 5.4, against its base address.
TEST(URL, ResolvesReferencesAgainstABase)
{
    struct Case {
        const char* reference;
        const char* expected;
    };
    const Case cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    const URL base = parsed(QStringLiteral("http://a/b/c/d;p?q"));
    for (const Case& c : cases)
        EXPECT_EQ(parsed(QString::fromUtf8(c.reference)).resolved(base).toString(), QString::fromUtf8(c.expected))
            << c.reference;

    // A base with an authority and an empty path merges below "/".
    EXPECT_EQ(parsed(QStringLiteral("x")).resolved(parsed(QStringLiteral("http://a"))).toString(), u"http://a/x");
}

TEST(URL, DropsOnlyTheFragment)
{
    EXPECT_EQ(parsed(QStringLiteral("http://a/b?c#d")).withoutFragment().toString(), u"http://a/b?c");
    EXPECT_EQ(parsed(QStringLiteral("http://a/b?c#")).withoutFragment().toString(), u"http://a/b?c");
    EXPECT_EQ(parsed(QStringLiteral("http://a/b")).withoutFragment().toString(), u"http://a/b");
}

TEST(URL, NamesItsSchemeInAnyLetterCase)
{
    const struct {
        const char16_t* text;
        bool isFile;
    } cases[] = {
        {u"file:///etc/passwd", true},
        {u"FILE:///etc/passwd", true},
        {u"fIlE:///etc/passwd", true},
        {u"files:///etc/passwd", false},
        {u"fil:///etc/passwd", false},
        {u"/etc/passwd", false},
    };
    for (const auto& [text, isFile] : cases)
        EXPECT_EQ(parsed(QString::fromUtf16(text)).hasScheme(u"file"), isFile) << QString::fromUtf16(text).toStdString();
}

TEST(URL, CrossesTheNetworkBoundaryUnchanged)
{
    const URL url = parsed(QStringLiteral("https://user:pw@xn--bcher-kva.de:8443/a%20b/%C3%A4?q=%26#f"));
    const QUrl qurl = toQUrl(url);
    ASSERT_TRUE(qurl.isValid());
    EXPECT_EQ(qurl.host(QUrl::FullyEncoded), u"xn--bcher-kva.de");
    EXPECT_EQ(qurl.port(), 8443);
    EXPECT_EQ(qurl.path(QUrl::FullyEncoded), u"/a%20b/%C3%A4");
    EXPECT_EQ(urlFromQUrl(qurl), url);
    EXPECT_FALSE(urlFromQUrl(QUrl()));
}
