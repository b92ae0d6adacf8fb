/*
 * Checks the Dom value tree together with its JSON and XML readers and writers, and the conversion
 * of colours to and from a Dom. Data runs from a text through a reader into a Dom and back through
 * a writer; the helpers parse and compact are the short way for JSON. Comparing the compact text
 * shows member order and number form, which operator== on two trees passes over. The loops over
 * refused texts fill the target first, since a reader that fails must leave it as it was and give
 * an error text. The tests share no state and can run in any order.
 */
#include "YMR_Core/Dom.h"
#include "YMR_Core/Color.h"
#include "YMR_Core/DomReaderJson.h"
#include "YMR_Core/DomReaderXml.h"
#include "YMR_Core/DomWriterJson.h"
#include "YMR_Core/DomWriterXml.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using kvo::Dom;
using kvo::DomReaderJson;
using kvo::DomReaderXml;
using kvo::DomWriterJson;
using kvo::DomWriterXml;

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function.
// After a failed read the test goes on with whatever d holds, so further failures in the same test
// may only follow from this one.
Dom parse(const std::string& json)
{
    Dom d;
    std::wstring error;
    EXPECT_TRUE(DomReaderJson::FromString(json, d, &error)) << json << ": " << kvo::W2U(error);
    return d;
}

// Members come out in stored order and without white space, so one string comparison checks
// structure, order and value types together.
std::string compact(const Dom& d)
{
    return kvo::W2U(DomWriterJson::ToString(d));
}

} // namespace

TEST(Dom, MemberOrderIsKeptThroughReadAndWrite)
{
    Dom d(Dom::Object);
    d[L"zeta"] = 1;
    d[L"alpha"] = L"a";
    d[L"mid"] = true;
    d[L"alpha"] = 2.5; // replacing keeps the place
    EXPECT_EQ(compact(d), R"({"zeta":1,"alpha":2.5,"mid":true})");
    EXPECT_EQ(d.keyAt(1), L"alpha");

    const std::string text = R"({"z":{"b":1,"a":[3,2,1]},"y":null,"x":"t","w":-0.5,"v":false})";
    // The keys run backwards through the alphabet, so a container that sorts its keys would fail
    // here.
    const Dom read = parse(text);
    EXPECT_EQ(compact(read), text);
    // A key given twice keeps its first place and its last value.
    EXPECT_EQ(compact(parse(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
    // The result tells whether the key was there, so removing it a second time gives false and
    // changes nothing.
    ASSERT_TRUE(d.remove(L"zeta"));
    EXPECT_FALSE(d.remove(L"zeta"));
    EXPECT_EQ(compact(d), R"({"alpha":2.5,"mid":true})");
}

// Each text is already in the writer's own form, so reading and writing must give back the same
// characters. The two long integers are the ends of the signed 64-bit range, and
// 1.7976931348623157e+308 is the largest finite double.
TEST(Dom, ValuesRoundTripWithTheirTypes)
{
    const char* texts[] = {
        "null",
        "true",
        "0",
        "-9223372036854775808",
        "9223372036854775807",
        "1.0",
        "0.1",
        "-1e-300",
        "1.7976931348623157e+308",
        R"("")",
        R"("quote \" backslash \\ tab \t nl \n ctl \u0001")",
        "[]",
        "{}",
        R"([[],[{}],{"":[null]}])",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Dom d = parse(text);
        EXPECT_EQ(compact(d), text);
        // The type must survive too: were 1.0 written as 1, it would come back as an Integer.
        EXPECT_EQ(parse(compact(d)).type(), d.type());
    }
    EXPECT_EQ(parse("1").type(), Dom::Integer);
    EXPECT_EQ(parse("1.0").type(), Dom::Double);
    EXPECT_EQ(parse("18446744073709551615").type(), Dom::Double); // beyond 64-bit signed
    // JSON has no form for NaN, so the writer falls back to null and the value does not survive a
    // round trip.
    EXPECT_EQ(compact(Dom(std::nan(""))), "null");
}

// The literals are split after \x9F because a hex escape takes in every hex digit that follows,
// and the e of the key is one. Joined together, the compiler would read \x9Fe as a single escape.
TEST(Dom, UnicodeInTextsAndKeys)
{
    // "Zürich 東京 😀" with the emoji both raw and as a surrogate pair escape.
    const Dom d = parse("{\"Stra\xC3\x9F"
                        "e\":\"Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \\ud83d\\ude00\"}");
    EXPECT_EQ(d[L"Stra\u00DFe"].asString(), L"Z\u00FCrich \u6771\u4EAC \U0001F600");
    // The escaped pair comes back as raw UTF-8. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600, which takes the four bytes F0 9F 98 80.
    EXPECT_EQ(compact(d), "{\"Stra\xC3\x9F"
                          "e\":\"Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\"}");
    Dom back;
    // C3 opens a two-byte sequence, but 28 is a plain bracket and no continuation byte.
    EXPECT_FALSE(DomReaderJson::FromString(std::string("\"\xC3\x28\""), back)); // invalid UTF-8
    EXPECT_FALSE(DomReaderJson::FromString(std::string("\"\\ud83d\""), back));  // lone surrogate
}

TEST(Dom, BadAndDeepInputIsRefusedAndLeavesTheTarget)
{
    // Pins the nesting limit from both sides: 256 arrays inside each other are read, 257 are
    // refused.
    const std::string deepOk = std::string(256, '[') + std::string(256, ']');
    Dom d;
    EXPECT_TRUE(DomReaderJson::FromString(deepOk, d));
    const std::string tooDeep = std::string(257, '[') + std::string(257, ']');
    // A reader that recursed without counting its depth would run out of stack on a million open
    // brackets, so the limit has to act on the way down.
    const std::string veryDeep = std::string(1000000, '[');
    const std::string bad[] = {"",    "{",       "[1,]", "{\"a\" 1}", "01",    "1 2",    "{'a':1}",
                               "NaN", "[1e999]", "\"a",  "tru",       tooDeep, veryDeep, "{\"a\":1}x"};
    for (const auto& text : bad) {
        // A value set beforehand shows a reader that clears or half fills its target before it
        // knows that the whole text is good.
        Dom target = Dom(L"kept");
        std::wstring error;
        EXPECT_FALSE(DomReaderJson::FromString(text, target, &error)) << text.substr(0, 20);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(target.asString(), L"kept");
    }
}

TEST(Dom, AccessAndTypedGetters)
{
    Dom d;
    EXPECT_TRUE(d[L"missing"].isNull()); // const-free read of a null creates the member...
    EXPECT_TRUE(d.isObject());
    const Dom& c = d;
    EXPECT_TRUE(c[L"other"].isNull()); // ...a const read does not
    EXPECT_FALSE(c.has(L"other"));
    // An index into an object is no error on a const Dom; it yields a null value.
    EXPECT_EQ(c[7].type(), Dom::Null);

    // The list does not exist yet: the access creates a null member, and append turns that into an
    // array.
    d[L"list"].append(1);
    d[L"list"].append(L"2");
    d[L"list"][3] = 4; // grows with a null
    EXPECT_EQ(compact(d[L"list"]), R"([1,"2",null,4])");
    // The insert gives [0,1,"2",null,4], so index 3 is then the null that the assignment above
    // left as filler.
    EXPECT_TRUE(d[L"list"].insert(0, Dom(0)));
    EXPECT_TRUE(d[L"list"].removeAt(3));
    EXPECT_EQ(compact(d[L"list"]), R"([0,1,"2",4])");

    // The expected results of the four getters when they are called with the defaults -1, -1,
    // false and "def". A column that shows the default means that the value has no such form.
    struct Case
    {
        Dom value;
        int64_t i;
        double x;
        bool b;
        std::wstring s;
    };
    // -2.9 is cut towards zero to -2, and 1e30 lies outside 64 bits, so asInt gives its default.
    // Texts convert only as a whole: " 17 " is 17 in spite of its blanks, but "12abc" is no
    // number. A bool does not count as 1, while null and an array have no text form.
    const Case cases[] = {
        {Dom(42), 42, 42.0, false, L"42"},        {Dom(-2.9), -2, -2.9, false, L"-2.9"},
        {Dom(1e30), -1, 1e30, false, L"1e+30"},   {Dom(L" 17 "), 17, 17.0, false, L" 17 "},
        {Dom(L"0.8"), 0, 0.8, false, L"0.8"},     {Dom(L"TRUE"), -1, -1, true, L"TRUE"},
        {Dom(L"12abc"), -1, -1, false, L"12abc"}, {Dom(true), -1, -1, true, L"true"},
        {Dom(), -1, -1, false, L"def"},           {Dom(Dom::Array), -1, -1, false, L"def"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(compact(k.value));
        EXPECT_EQ(k.value.asInt(-1), k.i);
        EXPECT_EQ(k.value.asDouble(-1), k.x);
        EXPECT_EQ(k.value.asBool(false), k.b);
        EXPECT_EQ(k.value.asString(L"def"), k.s);
    }
}

// Members are matched by key whatever their order, but array elements by position. Integer 1
// equals Double 1.0 although type() differs; the text "1" does not equal the number, nor null an
// empty object.
TEST(Dom, DeepEquality)
{
    EXPECT_EQ(parse(R"({"a":[1,{"b":null}],"c":"x"})"), parse(R"({"c":"x","a":[1,{"b":null}]})"));
    EXPECT_EQ(parse("1"), parse("1.0"));
    EXPECT_NE(parse("[1,2]"), parse("[2,1]"));
    EXPECT_NE(parse(R"({"a":1})"), parse(R"({"a":1,"b":1})"));
    EXPECT_NE(parse(R"("1")"), parse("1"));
    EXPECT_NE(parse("null"), parse("{}"));
}

TEST(Dom, IndentedWriterLayoutAndFiles)
{
    const Dom d = parse(R"({"a":1,"b":[true,{}],"c":{"d":"e"}})");
    std::wostringstream out;
    // Tab and CRLF differ from the blanks and plain line feed used for the file below, so both
    // arguments are seen to reach the output. An empty object stays on one line as {} even in the
    // indented layout.
    DomWriterJson::ToStream(d, out, L"\t", L"\r\n");
    EXPECT_EQ(kvo::W2U(out.str()),
              "{\r\n\t\"a\": 1,\r\n\t\"b\": [\r\n\t\ttrue,\r\n\t\t{}\r\n\t],\r\n\t\"c\": {\r\n\t\t\"d\": "
              "\"e\"\r\n\t}\r\n}");
    // The layout must be white space only, so the indented text reads back as an equal tree.
    EXPECT_EQ(parse(kvo::W2U(out.str())), d);
    EXPECT_EQ(compact(Dom(Dom::Object)), "{}");

    QTemporaryDir dir;
    const std::wstring path = kvo::fromQ(dir.path()) + L"/doc.json";
    ASSERT_TRUE(DomWriterJson::ToFilename(d, path, L"  ", L"\n"));
    Dom back;
    ASSERT_TRUE(DomReaderJson::FromFilename(path, back));
    EXPECT_EQ(compact(back), compact(d));
    EXPECT_FALSE(DomReaderJson::FromFilename(path + L".missing", back));
    // The writer does not create missing folders; it reports failure instead.
    EXPECT_FALSE(DomWriterJson::ToFilename(d, kvo::fromQ(dir.path()) + L"/no/such/dir/x.json"));
}

// Attributes and child elements both become members, in document order. Elements that repeat are
// gathered into an array at the place of the first, so both Scenario entries stand before Other.
// An element without content becomes an empty text, and text beside attributes goes under "#text".
// Comments leave no trace.
TEST(DomXml, ElementsBecomeObjects)
{
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<Scenarios Version="2">
  <!-- a comment -->
  <Scenario><Name>One &amp; two</Name><TileSize>250</TileSize></Scenario>
  <Other/>
  <Scenario><Name><![CDATA[<three>]]></Name></Scenario>
  <Note lang="de">Gr&#252;&#223;e</Note>
</Scenarios>)";
    Dom d;
    std::wstring error;
    ASSERT_TRUE(DomReaderXml::FromString(xml, d, &error)) << kvo::W2U(error);
    EXPECT_EQ(compact(d), R"({"Scenarios":{"Version":"2","Scenario":[{"Name":"One & two","TileSize":"250"},)"
                          R"({"Name":"<three>"}],"Other":"","Note":{"lang":"de","#text":"Grüße"}}})");
    // XML values stay texts in the tree, so "250" becomes a number only in the getter.
    EXPECT_EQ(d[L"Scenarios"][L"Scenario"][0][L"TileSize"].asDouble(), 250.0);

    Dom tip;
    ASSERT_TRUE(DomReaderXml::FromString(R"(<tooltip opacity="0.8" radius="4" noDefaults="" />)", tip));
    EXPECT_EQ(tip[L"tooltip"][L"opacity"].asDouble(1.0), 0.8);
    // An attribute with an empty value still makes a member; has() tells it from one that is
    // absent.
    EXPECT_TRUE(tip[L"tooltip"].has(L"noDefaults"));
}

TEST(DomXml, HostileOrBrokenXmlIsRefused)
{
    // Opens 301 elements inside each other and closes none.
    const std::string deep = std::string("<a>") + [] {
        std::string s;
        for (int i = 0; i < 300; ++i) {
            s += "<b>";
        }
        return s;
    }();
    // The SYSTEM case would be well formed without its DOCTYPE and uses no entity, so the
    // declaration alone is enough for a refusal.
    const std::string bad[] = {
        "",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>",
        "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
        "<a>&undefined;</a>",
        deep,
    };
    for (const auto& text : bad) {
        Dom target(L"kept");
        std::wstring error;
        EXPECT_FALSE(DomReaderXml::FromString(text, target, &error)) << text.substr(0, 40);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(target.asString(), L"kept");
    }
}

TEST(DomXml, WriterOutputReadsBackAsTexts)
{
    const Dom d =
        parse(R"({"Root":{"Name":"A <b> & \"c\"","Items":{"Item":[1,"two",{"x":true}]},"Empty":null}})");
    std::string xml;
    ASSERT_TRUE(DomWriterXml::ToString(d, xml));
    Dom back;
    std::wstring error;
    ASSERT_TRUE(DomReaderXml::FromString(xml, back, &error)) << kvo::W2U(error) << xml;
    // XML carries no types: 1 comes back as "1", true as "true" and null as an empty text. An
    // array is written as repeated elements, which the reader gathers into an array again.
    EXPECT_EQ(compact(back),
              R"({"Root":{"Name":"A <b> & \"c\"","Items":{"Item":["1","two",{"x":"true"}]},"Empty":""}})");

    std::string untouched = "x";
    // A document has exactly one root element with a valid name. Two members at the top, a blank
    // in a name, a leading digit and an array as root therefore cannot be written, and the output
    // string must stay as it was.
    EXPECT_FALSE(DomWriterXml::ToString(parse(R"({"a":1,"b":2})"), untouched));
    EXPECT_FALSE(DomWriterXml::ToString(parse(R"({"a":{"bad name":1}})"), untouched));
    EXPECT_FALSE(DomWriterXml::ToString(parse(R"({"1a":1})"), untouched));
    EXPECT_FALSE(DomWriterXml::ToString(parse("[1]"), untouched));
    EXPECT_EQ(untouched, "x");
}

TEST(DomXml, WhatTheReaderTakesTheWriterWritesBack)
{
    // The reader and the writer agree on names and texts: a tree read is written and read back
    // the same, and a tree the writer refuses is one the reader never gives.
    const std::string roundTrips[] = {
        "<Model name=\"Town\" version=\"2\"><Layer id=\"1\">Roads</Layer><Layer id=\"2\"/></Model>",
        "<gml:root xmlns:gml=\"http://www.opengis.net/gml\"><gml:pos>1 2 3</gml:pos></gml:root>",
        "<Stra\xc3\x9f\x65 n\xc2\xb7m=\"1\"><x\xcc\x80/></Stra\xc3\x9f\x65>",
        "<a>line&#13;&#10;end&#13;</a>",
        "<a b=\"&#9;tab&#10;\">text</a>",
    };
    // A parser turns a raw carriage return in text into a line feed, and a raw tab or line feed in
    // an attribute into a blank. The trees can only match if the writer puts such characters out
    // as references.
    for (const std::string& text : roundTrips) {
        SCOPED_TRACE(text);
        Dom read;
        std::wstring error;
        ASSERT_TRUE(DomReaderXml::FromString(text, read, &error)) << kvo::W2U(error);
        std::string written;
        ASSERT_TRUE(DomWriterXml::ToString(read, written, L""));
        Dom back;
        ASSERT_TRUE(DomReaderXml::FromString(written, back, &error)) << kvo::W2U(error) << written;
        EXPECT_TRUE(back == read) << written;
    }
    Dom lineEnds;
    ASSERT_TRUE(DomReaderXml::FromString("<a>line&#13;&#10;end&#13;</a>", lineEnds));
    EXPECT_EQ(lineEnds[L"a"].asString(), L"line\r\nend\r");

    // Names the parser lets through but XML has not (a control character, a digit after the
    // prefix, a letter beyond the parser's tables): refused on reading, as on writing.
    const std::string refused[] = {
        "<Model name=\"Town\" ve\x12rsion=\"2\"><Layer id=\"1\">Roads</Layer></Model>",
        "<gml:root xmlns:1gml=\"http://www.opengis.net/gml\"/>",
        "<a \xf0\x90\x80\x80x=\"1\"/>",
    };
    for (const std::string& text : refused) {
        Dom target(L"kept");
        std::wstring error;
        EXPECT_FALSE(DomReaderXml::FromString(text, target, &error)) << text;
        // Checking the wording makes sure that the name check refused the text and not some other
        // parse error.
        EXPECT_NE(error.find(L"no XML name"), std::wstring::npos) << kvo::W2U(error);
        EXPECT_EQ(target.asString(), L"kept");
    }
    std::string untouched = "x";
    // The writer must refuse the first two names just as the reader did above; a:b:c adds a name
    // with more than one colon.
    for (const std::wstring& key :
         {std::wstring(L"ve\x12rsion"), std::wstring(L"xmlns:1gml"), std::wstring(L"a:b:c")}) {
        Dom d(Dom::Object);
        d[L"Root"][key] = L"1";
        EXPECT_FALSE(DomWriterXml::ToString(d, untouched)) << kvo::W2U(key);
    }
    Dom text(Dom::Object);
    // The rule covers texts as well as names: XML 1.0 has no way to hold the control character 7,
    // not even as a reference.
    text[L"Root"] = std::wstring(L"bell\x07");
    EXPECT_FALSE(DomWriterXml::ToString(text, untouched));
    EXPECT_EQ(untouched, "x");
}

TEST(Color, DocumentForm)
{
    Dom d(L"anything");
    // The old text value is replaced as a whole by the array of four channels.
    kvo::colorToDom(d, ymr::Color{10, 20, 30, 255});
    EXPECT_EQ(compact(d), "[10,20,30,255]");

    // Four distinct values, so a channel that keeps its old value can be told from one that was
    // set.
    const ymr::Color start{1, 2, 3, 4};
    struct Case
    {
        const char* json;
        bool ok;
        ymr::Color expected;
    };
    // 300 is 256 + 44 and leaves 44, -1 leaves 255, -256 leaves 0, and 1e300, beyond any integer,
    // gives 0. Only an array of exactly four elements is taken; with anything else the call
    // returns false and the colour stays at start.
    const Case cases[] = {
        {"[10,20,30,255]", true, {10, 20, 30, 255}},
        {"[10,20.9,300,-1]", true, {10, 20, 44, 255}}, // truncated, low eight bits
        {"[0,-256,511,1e300]", true, {0, 0, 255, 0}},
        {"[\"x\",null,7,8]", true, {1, 2, 7, 8}}, // a non-number keeps its channel
        {"[1,2,3]", false, start},
        {"[1,2,3,4,5]", false, start},
        {"12", false, start},
        {"{\"r\":1}", false, start},
        {"null", false, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        ymr::Color color = start;
        EXPECT_EQ(kvo::colorFromDom(color, parse(c.json)), c.ok);
        EXPECT_EQ(color, c.expected);
    }
}
