/*
 * Checks readSecretDeclaration, which sorts HTML text into declared, not declared or unreadable.
 * For an unreadable result it also gives the offending text and its offset. The table test fixes
 * the classification, judged by how a browser would parse the markup rather than by the raw bytes.
 * The second test fixes the form and length of the report and makes sure odd input still returns.
 */
#include <doctest.h>

#include <string>

#include "screens/secret_declaration.h"

TEST_CASE("the secret line is read as HTML, and a line that cannot be read counts as declared") {
    // A named row pairs an input with the one declaration result it must produce.
    struct Row { const char* name; std::string html; SecretDeclaration declaration; };
    // The rows come in three groups: forms a browser reads as the meta line, places where the text
    // is not markup (comments, script, style, title), and near misses that name the line but
    // cannot be read as it.
    const Row rows[] = {
        {"the line", "<meta name=\"tavrinui-bridge\" content=\"secret\">", SECRET_DECLARED},
        {"self-closing", "<meta name=\"tavrinui-bridge\" content=\"secret\" />", SECRET_DECLARED},
        {"attributes the other way round", "<meta content=\"secret\" name=\"tavrinui-bridge\">", SECRET_DECLARED},
        {"single quotes", "<meta name='tavrinui-bridge' content='secret'>", SECRET_DECLARED},
        {"no quotes", "<meta name=tavrinui-bridge content=secret>", SECRET_DECLARED},
        {"letter case, blanks and lines", "<META\n  Name = \"TavrinUI-Bridge\"\tCONTENT=\" Secret \"/>", SECRET_DECLARED},
        {"other attributes around it", "<meta data-x=\"1\" name=\"tavrinui-bridge\" id=m content=\"secret\">", SECRET_DECLARED},
        {"after a comment that names it", "<!-- tavrinui-bridge --><meta name=tavrinui-bridge content=secret>", SECRET_DECLARED},
        {"a '>' inside a quoted value", "<meta title=\"a>b\" name=\"tavrinui-bridge\" content=\"secret\">", SECRET_DECLARED},
        // What a browser makes of references and comments, not what the bytes look like.
        {"numeric references", "<meta name=\"tavrinui&#x2d;bridge\" content=\"&#115ecret\">", SECRET_DECLARED},
        {"after an empty comment", "<!--><meta name=tavrinui-bridge content=secret><!-- -->", SECRET_DECLARED},
        {"after a comment of one dash", "<!---><meta name=tavrinui-bridge content=secret>", SECRET_DECLARED},
        {"after a comment closed by --!>", "<!-- note --!><meta name=tavrinui-bridge content=secret>", SECRET_DECLARED},
        {"a page saved as UTF-16", std::string("\xFF\xFE<\0m\0e\0t\0a\0 \0n\0a\0m\0e\0=\0t\0a\0v\0r\0i\0n\0u\0i\0-\0b\0r\0i\0d\0g\0e\0"
                                            " \0c\0o\0n\0t\0e\0n\0t\0=\0s\0e\0c\0r\0e\0t\0>\0", 86), SECRET_DECLARED},

        {"nothing", "<!doctype html><title>Pause</title><meta charset=\"utf-8\">", SECRET_NOT_DECLARED},
        {"in a comment", "<!-- <meta name=\"tavrinui-bridge\" content=\"secret\"> -->", SECRET_NOT_DECLARED},
        {"in a script's string", "<script>const line = '<meta name=\"tavrinui-bridge\" content=\"secret\">';</script>", SECRET_NOT_DECLARED},
        {"in a style", "<style>/* tavrinui-bridge */</style>", SECRET_NOT_DECLARED},
        {"in the title", "<TITLE>tavrinui-bridge demo</TITLE>", SECRET_NOT_DECLARED},
        {"an unclosed comment", "<!-- <meta name=\"tavrinui-bridge\" content=\"secret\">", SECRET_NOT_DECLARED},
        {"a script never closed", "<script>'tavrinui-bridge'", SECRET_NOT_DECLARED},

        {"another content", "<meta name=\"tavrinui-bridge\" content=\"none\">", SECRET_UNREADABLE},
        {"no content", "<meta name=\"tavrinui-bridge\">", SECRET_UNREADABLE},
        {"another attribute", "<meta property=\"tavrinui-bridge\" content=\"secret\">", SECRET_UNREADABLE},
        {"not a meta", "<link name=\"tavrinui-bridge\" content=\"secret\">", SECRET_UNREADABLE},
        {"cut short", "<meta name=\"tavrinui-bridge\" content=\"secret\"", SECRET_UNREADABLE},
        {"a quote never closed", "<meta name=\"tavrinui-bridge content=secret>", SECRET_UNREADABLE},
        {"named in the page's text", "<body>tavrinui-bridge: secret</body>", SECRET_UNREADABLE},
        {"inside a processing instruction", "<?x <meta name=tavrinui-bridge content=secret> ?>", SECRET_UNREADABLE},
        {"a reference to another character", "<meta name=\"tavrinui-bridge\" content=\"&#115;&#0;ecret\">", SECRET_UNREADABLE},
        {"a second name after the first", "<meta name=\"other\" name=\"tavrinui-bridge\" content=\"secret\">", SECRET_UNREADABLE},
    };
    // CAPTURE makes a failing check print the row's name.
    for (const Row& r : rows) {
        CAPTURE(r.name);
        SecretLineReading reading = readSecretDeclaration(r.html);
        CHECK(reading.declaration == r.declaration);
        // The unreadable text must be non-empty exactly when the expected result is
        // SECRET_UNREADABLE, and empty for the other two results.
        CHECK(reading.unreadable.empty() == (r.declaration != SECRET_UNREADABLE));
    }
}

TEST_CASE("what could not be read is told on one line, cut short") {
    // The newlines inside the tag are replaced by spaces in the report. The offset 7 is the index
    // of '<' after "<head>" (6 bytes) and a newline.
    SecretLineReading reading = readSecretDeclaration("<head>\n<meta\nname=\"tavrinui-bridge\"\ncontent=\"secrets\">\n</head>");
    CHECK(reading.unreadable == "<meta name=\"tavrinui-bridge\" content=\"secrets\">");
    CHECK(reading.offset == 7);
    // "<head>" (6 bytes), a newline and two spaces come first, so the tag starts at 6 + 1 + 2 = 9.
    CHECK(readSecretDeclaration("<head>\n  <meta name=tavrinui-bridge content=secret>").offset == 9);
    // The name sits between 300 bytes on each side, so the report must be a cut-down excerpt
    // rather than the whole paragraph.
    reading = readSecretDeclaration("<p>" + std::string(300, 'x') + " tavrinui-bridge " + std::string(300, 'y') + "</p>");
    CHECK(reading.declaration == SECRET_UNREADABLE);
    // Caps the report at 123 bytes, even though the text around the name is over 600 bytes long.
    CHECK(reading.unreadable.size() <= 123);
    // Whatever the bytes, the reading ends and says something.
    for (const std::string& odd : {std::string("<"), std::string("<meta"), std::string("<meta name="), std::string("</"),
                                   std::string("<!"), std::string(1, '\0') + "tavrinui-bridge", std::string("<<<<>>>>")}) {
        // No result is checked here: each call must only return, whatever the input.
        CAPTURE(odd);
        readSecretDeclaration(odd);
    }
}
