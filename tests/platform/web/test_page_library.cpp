// What the program serves the map pages under its own scheme: the installed script libraries by
// their folders, the tile base as a script, and nothing outside the library folders.
#include "platform/web/page_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates the missing parent folders first, because opening a file for writing does not. The
// ASSERT returns from this helper only, which is why it has to be void; the file is flushed and
// closed when it goes out of scope.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(PageLibrary, ServesTheLibraryFoldersAndNothingElse) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    Write(root.filePath("leaflet/leaflet.js"), "var L = {};");
    Write(root.filePath("leaflet/leaflet.css"), ".leaflet {}");
    Write(root.filePath("leaflet/images/marker-icon.png"), "\x89PNG");
    Write(root.filePath("openlayers/OpenLayers.js"), "var OpenLayers = {};");
    // This file and secret.txt really exist under the root, so their refusal shows that the folder
    // rule works and not just that a file is missing.
    Write(root.filePath("jquery/jquery.js"), "secret");
    Write(root.filePath("secret.txt"), "secret");
    const QUrl tiles("http://127.0.0.1:8080/");
    struct Case {
        const char* url;
        const char* mime; // null: refused
        const char* body;
    } const cases[] = {
        {"corvane://lib/leaflet/leaflet.js?key=abc", "text/javascript", "var L = {};"},
        {"corvane://lib/leaflet/leaflet.css", "text/css", ".leaflet {}"},
        {"corvane://lib/leaflet/images/marker-icon.png", "image/png", "\x89PNG"},
        {"corvane://lib/openlayers/OpenLayers.js", "text/javascript", "var OpenLayers = {};"},
        {"corvane://lib/leaflet/missing.js", nullptr, nullptr},
        {"corvane://lib/leaflet/", nullptr, nullptr},
        {"corvane://lib/leaflet/images", nullptr, nullptr},
        {"corvane://lib/jquery/jquery.js", nullptr, nullptr},
        {"corvane://lib/secret.txt", nullptr, nullptr},
        {"corvane://lib/leaflet/%2E%2E/secret.txt", nullptr, nullptr},
        {"corvane://lib/leaflet/..%2Fsecret.txt", nullptr, nullptr},
        {"corvane://page/leaflet/leaflet.js", nullptr, nullptr},
        {"http://lib/leaflet/leaflet.js", nullptr, nullptr},
    };
    // The type follows the file's extension and the query is ignored. Folders, missing files, a
    // host other than lib and a scheme other than corvane are refused, and so are the two paths
    // that climb out of leaflet with percent-encoded dots or an encoded slash.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The last argument replaces the installed library folder with the temporary one; the
        // tests below leave it out.
        const std::optional<PageLibraryFile> file = ServePageLibrary(QUrl(c.url), tiles, root.path());
        if (c.mime == nullptr) {
            EXPECT_FALSE(file.has_value()) << file->body.toStdString();
            // A refused address has no type or body to compare.
            continue;
        }
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->mimeType.toStdString(), c.mime);
        EXPECT_EQ(file->body.toStdString(), c.body);
    }
}

// No file stands behind tiles.js: its body is made from the tile base passed in, which is how the
// pages learn where to fetch tiles.
TEST(PageLibrary, TheTileBaseReachesThePagesAsAScriptString) {
    const std::optional<PageLibraryFile> file =
        ServePageLibrary(QUrl("corvane://lib/tiles.js"), QUrl("https://cyberjapandata.gsi.go.jp/xyz/"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->mimeType.toStdString(), "text/javascript");
    EXPECT_EQ(file->body.toStdString(), "var kTileBase = \"https://cyberjapandata.gsi.go.jp/xyz/\";\n");
    // Nothing in an address can end the string: quotes and backslashes arrive escaped.
    const QByteArray odd = TilesScript(QUrl("http://127.0.0.1:8080/a\"b\\c</script>/"));
    // The two quotes that delimit the string are the only ones allowed. The count includes escaped
    // quotes too, so even a backslash followed by a quote would make it 3.
    EXPECT_EQ(odd.count('"'), 2) << odd.toStdString();
    // In HTML a closing script tag ends an inline script even in the middle of a string, so the
    // two characters that begin such a tag must not appear together.
    EXPECT_FALSE(odd.contains("</")) << odd.toStdString();
}

// Uses the default library folder, so it depends on the script libraries being installed on the
// machine that runs it.
TEST(PageLibrary, TheInstalledLibrariesThePagesNameArePresent) {
    for (const char* url : {"corvane://lib/leaflet/leaflet.js", "corvane://lib/leaflet/leaflet.css",
                            "corvane://lib/leaflet/images/marker-icon.png",
                            "corvane://lib/openlayers/OpenLayers.js", "corvane://lib/openlayers/img/marker.png",
                            "corvane://lib/openlayers/theme/default/style.css", "corvane://lib/logo.svg"}) {
        SCOPED_TRACE(url);
        const std::optional<PageLibraryFile> file = ServePageLibrary(QUrl(url), QUrl("http://127.0.0.1:1/"));
        ASSERT_TRUE(file.has_value());
        // A size above 100 bytes rules out an empty or stub file without tying the test to one
        // release of a library.
        EXPECT_GT(file->body.size(), 100);
    }
}

} // namespace
