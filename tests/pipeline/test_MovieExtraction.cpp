// What ExtractMovie gives of one movie, from our extractor as built.
#include "pipeline/MovieExtraction.h"

#include "JobTestKit.h"
#include "SwfBuilder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

namespace Pipeline {
namespace {

QString WriteMovie(const TempFolder &folder, const SwfBuild::Bytes &movie)
{
    return folder.write(QStringLiteral("movie.swf"),
                        QByteArray(reinterpret_cast<const char *>(movie.data()), qsizetype(movie.size())));
}

// The movie's pictures and its MP3 stream are written in one run, and its
// reason is the extractor's last line: when both fail, the reason must still
// say why the pictures are missing, which is what the job reports.
TEST(ExtractMovie, TheReasonIsWhyThePicturesAreMissingWhenTheStreamFailsToo)
{
    using namespace SwfBuild;
    TempFolder folder;
    Tags tags;
    tags.soundStreamHead2(0x2F, 1152).soundStreamBlock(1152, 0, Bytes(1500, 0x5A));
    tags.defineBitsJpeg2(1, JpegOf(Solid(32, 24, Qt::red))).showFrame().end();
    MovieToExtract movie;
    movie.extractor = QStringLiteral(TARNWICK_BIN_DIR "/swfextract");
    movie.source = WriteMovie(folder, BuildSwf(tags, Container::Fws, MovieOptions{}));
    // Neither can be created: no picture folder, and a folder where the
    // stream's file would go.
    movie.pictureFolder = folder.file(QStringLiteral("missing"));
    movie.stem = QStringLiteral("movie");
    movie.soundPath = folder.mkdir(QStringLiteral("stream.mp3"));

    const ExtractedMovie extracted = ExtractMovie(movie);
    ASSERT_TRUE(extracted.listing.hasMp3Stream);
    ASSERT_EQ(extracted.listing.pictureLines.size(), 1);
    EXPECT_FALSE(extracted.readInPart);
    EXPECT_TRUE(extracted.reason.contains(QStringLiteral("movie_1.jpg"))) << extracted.reason.toStdString();
    EXPECT_FALSE(extracted.reason.contains(QStringLiteral("stream.mp3"))) << extracted.reason.toStdString();
    EXPECT_FALSE(extracted.soundCheck.has_value());
}

} // namespace
} // namespace Pipeline
