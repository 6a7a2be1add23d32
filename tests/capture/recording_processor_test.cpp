// Recording processing on movies made by FFmpeg for the test: a test pattern
// with a tone that starts and stops, and one without sound.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <functional>
#include <thread>

#include "capture/recording_processor.h"

namespace rp = recording_processor;
using recording_time::seconds;

namespace {

// The tests skip when this program is missing. Both tools are run from these fixed paths.
constexpr char kFfmpeg[] = "/usr/bin/ffmpeg";
constexpr char kFfprobe[] = "/usr/bin/ffprobe";

// Returns an empty string on a timeout after 60 s or on a non-zero exit. A comparison with the
// expected output then fails instead of reading a partial answer.
QString run(const char *program, const QStringList &arguments)
{
    QProcess process;
    process.start(QString::fromLatin1(program), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A 6 s, 30 fps movie; with sound, a tone from 1.0 to 2.0 s, 2.4 to 3.0 s
// and 4.5 to 5.0 s, silence elsewhere.
bool makeMovie(const QString &path, bool withSound)
{
    // The test pattern is 161x121, with odd sides. The pad filter below turns it into 162x122, the
    // size the exported copy is later expected to keep.
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=161x121:rate=30:duration=6"};
    if (withSound)
        arguments << "-f" << "lavfi" << "-i"
                  << "aevalsrc='if(between(t,1,2)+between(t,2.4,3)+between(t,4.5,5),0.5*sin(2*PI*440*t),0)'"
                     ":s=48000:d=6";
    arguments << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p" << "-vf" << "pad=162:122";
    if (withSound)
        arguments << "-c:a" << "aac";
    arguments << path;
    QProcess process;
    process.start(QString::fromLatin1(kFfmpeg), arguments);
    // The movie only counts as made if ffmpeg exits with 0 and leaves a non-empty file.
    return process.waitForFinished(60000) && process.exitCode() == 0 && QFileInfo(path).size() > 0;
}

double probedDuration(const QString &path)
{
    // If the probe fails, the empty output converts to 0.0, so the duration checks fail rather
    // than stop.
    return run(kFfprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}).toDouble();
}

// The two movies are made once for the suite; each test works in a folder
// of its own with copies of them.
class RecordingProcessorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // When ffmpeg is missing, `made` stays null. Each test then skips in SetUp.
        if (!QFileInfo(QString::fromLatin1(kFfmpeg)).isExecutable())
            return;
        made = new QTemporaryDir;
        if (!makeMovie(made->filePath("sound.mov"), true) || !makeMovie(made->filePath("silent.mov"), false)) {
            // A failed build leaves `made` null. Every test then fails on the assert in SetUp
            // instead of working with half-made movies.
            delete made;
            made = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete made;
        made = nullptr;
    }

    void SetUp() override
    {
        if (!QFileInfo(QString::fromLatin1(kFfmpeg)).isExecutable())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_NE(made, nullptr) << "ffmpeg could not make the test movies";
        // Each test copies the movies into its own folder, so files written beside them or bytes
        // overwritten stay within that test.
        ASSERT_TRUE(QFile::copy(made->filePath("sound.mov"), sound));
        ASSERT_TRUE(QFile::copy(made->filePath("silent.mov"), silent));
    }

    static inline QTemporaryDir *made = nullptr;
    // Declared before `sound` and `silent` because their initialisers read it, and members are
    // initialised in the order they are declared.
    QTemporaryDir dir;
    QString sound = dir.filePath("Recording with sound.mov");
    QString silent = dir.filePath("Recording.mov");
};

} // namespace

TEST_F(RecordingProcessorTest, DurationAndLoudStretches)
{
    LumbrixError error;
    const auto length = rp::duration(sound, &error);
    ASSERT_TRUE(length) << error.message.toStdString();
    EXPECT_NEAR(*length, 6.0, 0.05);

    const auto loud = rp::audibleRanges(sound, &error);
    ASSERT_TRUE(loud) << error.message.toStdString();
    // The 0.4 s pause between the first two tones is bridged, leaving two stretches instead of
    // three.
    ASSERT_EQ(loud->size(), 2);
    // 1.0-3.0 s (the 0.4 s pause closed) and 4.5-5.0 s, widened; a sound
    // buffer is about 21 ms long.
    EXPECT_NEAR(seconds((*loud)[0].start), 0.85, 0.05);
    EXPECT_NEAR(seconds((*loud)[0].end()), 3.2, 0.05);
    EXPECT_NEAR(seconds((*loud)[1].start), 4.35, 0.05);
    EXPECT_NEAR(seconds((*loud)[1].end()), 5.2, 0.05);

    // A movie without sound yields an empty list, not a failure.
    EXPECT_EQ(rp::audibleRanges(silent, &error), QList<recording_time::TimeRange>{});
}

TEST_F(RecordingProcessorTest, DesilencedMovieKeepsOnlyTheLoudStretches)
{
    LumbrixError error;
    // The end, 10 s, lies past the 6 s movie, which does not cause an error.
    const auto kept = rp::composition(sound, 0, 10, true, &error);
    ASSERT_TRUE(kept) << error.message.toStdString();
    ASSERT_EQ(kept->ranges.size(), 2);
    EXPECT_TRUE(kept->hasVideo);
    EXPECT_TRUE(kept->hasAudio);

    const auto written = rp::exportMovie(*kept, rp::trimmedMovieName(sound), &error);
    ASSERT_TRUE(written) << error.message.toStdString();
    EXPECT_EQ(QFileInfo(*written).fileName(), "Recording with sound.trimmed.mov");
    // Readable by others as any new file is, not private as a temporary file.
    EXPECT_TRUE(QFileInfo(*written).permissions() & QFileDevice::ReadOther);
    // The kept stretches last (3.2 - 0.85) + (5.2 - 4.35) = 3.2 s, and the written file must last
    // as long.
    EXPECT_NEAR(probedDuration(*written), seconds(kept->duration()), 0.1);
    // Picture with even sides, sound, and the index at the front.
    EXPECT_EQ(run(kFfprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,pix_fmt",
                             "-of", "csv=p=0", *written}),
              "162,122,yuv420p");
    EXPECT_EQ(run(kFfprobe, {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name", "-of",
                             "csv=p=0", *written}),
              "aac");
    QFile file(*written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4096);
    // The moov index must come before the mdat data. When mdat is not in the first 4096 bytes, the
    // limit is the end of that head.
    EXPECT_LT(head.indexOf("moov"), head.indexOf("mdat") < 0 ? 4096 : head.indexOf("mdat"));

    // A second copy takes the next name; the first and the recording stay.
    const auto second = rp::exportMovie(*kept, rp::trimmedMovieName(sound), &error);
    ASSERT_TRUE(second);
    // The number goes before the extension, and the earlier copy is left in place.
    EXPECT_EQ(QFileInfo(*second).fileName(), "Recording with sound.trimmed 2.mov");
    EXPECT_TRUE(QFileInfo::exists(*written));
    // No hidden working file is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".lumbrix-export").size(), 0);
}

TEST_F(RecordingProcessorTest, TrimWithoutSoundAndPastTheEnd)
{
    LumbrixError error;
    // Silence removal on a movie without sound trims only.
    const auto kept = rp::composition(silent, 1.0, 3.5, true, &error);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->hasAudio);
    EXPECT_EQ(kept->ranges.size(), 1);
    const auto written = rp::exportMovie(*kept, rp::trimmedMovieName(silent), &error);
    ASSERT_TRUE(written) << error.message.toStdString();
    // One range from 1.0 to 3.5 s gives 2.5 s.
    EXPECT_NEAR(probedDuration(*written), 2.5, 0.1);

    // A start past the end still gives a valid, short movie.
    const auto tail = rp::composition(silent, 60, 90, false, &error);
    ASSERT_TRUE(tail);
    // A start beyond the movie is moved back to its 6.0 s end.
    EXPECT_NEAR(seconds(tail->ranges.first().start), 6.0, 0.05);
    const auto last = rp::exportMovie(*tail, rp::trimmedMovieName(silent), &error);
    ASSERT_TRUE(last) << error.message.toStdString();
    EXPECT_GT(QFileInfo(*last).size(), 0);
    // A non-empty frame count shows the copy has a decodable video frame.
    EXPECT_FALSE(run(kFfprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                "stream=nb_read_frames", "-of", "csv=p=0", *last})
                     .isEmpty());
    // The last frame is held for the whole range, not shown for one frame.
    EXPECT_NEAR(probedDuration(*last), 0.1, 0.02);
}

TEST_F(RecordingProcessorTest, GifHasTheFrameCountAndLoopsForEver)
{
    LumbrixError error;
    // At 8 frames a second, 2.5 s gives 20 frames. The name is taken from the recording, with the
    // gif extension.
    const auto written = rp::gif(silent, 0, 2.5, 8, false, &error);
    ASSERT_TRUE(written) << error.message.toStdString();
    EXPECT_EQ(QFileInfo(*written).fileName(), "Recording.gif");
    EXPECT_EQ(run(kFfprobe, {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0", *written}),
              "20");
    QFile file(*written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int loop = bytes.indexOf("NETSCAPE2.0");
    ASSERT_GE(loop, 0);
    // After the 11-byte NETSCAPE2.0 identifier come a sub-block size of 3, the sub-block id 1 and
    // a two-byte little-endian loop count.
    EXPECT_EQ(bytes.mid(loop + 11, 4), QByteArray("\x03\x01\x00\x00", 4)); // loop count 0: for ever
    EXPECT_NEAR(probedDuration(*written), 2.5, 0.05);

    const auto second = rp::gif(silent, 0, 1, 8, false, &error);
    ASSERT_TRUE(second);
    // A second gif beside the first takes the next number, and the first is left in place.
    EXPECT_EQ(QFileInfo(*second).fileName(), "Recording 2.gif");
    EXPECT_TRUE(QFileInfo::exists(*written));
}

TEST_F(RecordingProcessorTest, ErrorsAreClearAndWriteNothing)
{
    LumbrixError error;
    EXPECT_FALSE(rp::duration(dir.filePath("missing.mov"), &error));
    EXPECT_FALSE(error.message.isEmpty());

    // A folder where the recording should be.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.mov"));
    // A folder with a movie's name fails like a missing file.
    EXPECT_FALSE(rp::duration(dir.filePath("folder.mov"), &error));
    EXPECT_FALSE(rp::gif(dir.filePath("folder.mov"), 0, 1, 8, false, &error));

    // Not a movie at all.
    QFile junk(dir.filePath("junk.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a movie");
    junk.close();
    EXPECT_FALSE(rp::composition(dir.filePath("junk.mov"), 0, 1, false, &error));
    // A file that does not decode reports the FFmpeg domain.
    EXPECT_EQ(error.domain, "FFmpeg");

    // An output folder that is a file.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto kept = rp::composition(silent, 0, 1, false, &error);
    ASSERT_TRUE(kept);
    // "blocked" is an ordinary file, so no folder can be created for out.mov, and the export
    // reports an error.
    EXPECT_FALSE(rp::exportMovie(*kept, dir.filePath("blocked/out.mov"), &error));
    EXPECT_FALSE(error.message.isEmpty());
    // failure() builds an error in the Lumbrix.Recording domain with code 1 and the given message.
    EXPECT_EQ(rp::failure("Could not create the GIF"),
              (LumbrixError{"Lumbrix.Recording", 1, "Could not create the GIF"}));
}

TEST_F(RecordingProcessorTest, UndecodablePicturesAreAnErrorNotAnEmptyMovie)
{
    // The index stays whole; every byte of the coded pictures is overwritten.
    QFile file(silent);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int mdat = bytes.indexOf("mdat");
    ASSERT_GT(mdat, 4);
    // The four bytes before "mdat" are the box's big-endian size, header included. The sizes 0 and
    // 1 have special meanings in MP4 box headers, and the asserts rule them out.
    const quint32 size = qFromBigEndian<quint32>(bytes.constData() + mdat - 4);
    ASSERT_GT(size, 8u);
    // Overwrites the box's payload, from just after the type to the box's end at mdat - 4 + size,
    // without going past the end of the file.
    for (qsizetype i = mdat + 4; i < mdat - 4 + qsizetype(size) && i < bytes.size(); ++i)
        bytes[i] = char(0xff);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();

    LumbrixError error;
    const auto kept = rp::composition(silent, 0, 2, false, &error);
    // The index is intact, so reading the composition still succeeds. The damage only shows when
    // the pictures are decoded during export.
    ASSERT_TRUE(kept) << error.message.toStdString();
    EXPECT_FALSE(rp::exportMovie(*kept, rp::trimmedMovieName(silent), &error));
    EXPECT_EQ(error.domain, "FFmpeg");
    // A failed export leaves neither the named copy nor a working file behind.
    EXPECT_FALSE(QFileInfo::exists(rp::trimmedMovieName(silent)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".lumbrix-export").size(), 0);
}

TEST_F(RecordingProcessorTest, OnlyMovieFilesAreOpenedAndNothingTheyReferTo)
{
    // A playlist named like a movie, pointing at a real recording beside it.
    QFile playlist(dir.filePath("playlist.mov"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    // The playlist's only entry is the real recording in the same folder. Following it would make
    // the calls succeed, so their failure shows the entry was not opened.
    playlist.write("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nRecording.mov\n#EXT-X-ENDLIST\n");
    playlist.close();

    LumbrixError error;
    EXPECT_FALSE(rp::duration(playlist.fileName(), &error));
    EXPECT_EQ(error.domain, "FFmpeg");
    EXPECT_FALSE(rp::composition(playlist.fileName(), 0, 1, false, &error));
    EXPECT_FALSE(rp::gif(playlist.fileName(), 0, 1, 8, false, &error));
    // The gif attempt leaves no file behind either.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("playlist.gif")));

    // An MPEG-4 file is the same kind of movie and opens.
    const QString mp4 = dir.filePath("Recording.mp4");
    ASSERT_TRUE(QFile::copy(silent, mp4));
    EXPECT_TRUE(rp::duration(mp4, &error)) << error.message.toStdString();
}

TEST_F(RecordingProcessorTest, SoundThatStartsLateKeepsItsPlace)
{
    // Picture from 0 s; a steady tone whose first sample is at 1.0 s.
    const QString late = dir.filePath("late.mov");
    QProcess process;
    // -itsoffset 1 delays the sine input by one second. The picture runs from 0 to 4 s and the
    // tone from 1 to 4 s.
    process.start(QString::fromLatin1(kFfmpeg),
                  {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=4", "-itsoffset",
                   "1", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264",
                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", late});
    ASSERT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0);

    struct Case {
        double start;
        double soundAt; // where the tone begins in the copy
    };
    // Trimming from 0, 0.5 and 1.5 s moves the start of the tone to 1.0, 0.5 and 0.0 s in the
    // copy. The expected loud starts are therefore 0.85, 0.35 and 0.
    for (const Case &trim : {Case{0.0, 1.0}, Case{0.5, 0.5}, Case{1.5, 0.0}}) {
        LumbrixError error;
        const auto kept = rp::composition(late, trim.start, 4, false, &error);
        ASSERT_TRUE(kept) << error.message.toStdString();
        const auto written = rp::exportMovie(*kept, rp::trimmedMovieName(late), &error);
        ASSERT_TRUE(written) << error.message.toStdString();
        // The copy is measured here, not the composition, so this checks where the sound was
        // placed in the written file.
        const auto loud = rp::audibleRanges(*written, &error);
        ASSERT_TRUE(loud && !loud->isEmpty()) << trim.start;
        // The loud stretch is widened by 0.15 s before, never below zero.
        EXPECT_NEAR(seconds(loud->first().start), std::max(trim.soundAt - 0.15, 0.0), 0.05) << trim.start;
        // Each copy runs from its trimmed start to the 4 s end.
        EXPECT_NEAR(probedDuration(*written), 4 - trim.start, 0.1) << trim.start;
    }
}

TEST_F(RecordingProcessorTest, CancelledExportsFailAndLeaveNothing)
{
    // Cancellation is already set before any work starts. Each job must fail without writing
    // anything.
    const std::atomic<bool> cancelled{true};
    struct Case {
        const char *what;
        std::function<std::optional<QString>(LumbrixError *)> work;
    };
    const Case cases[] = {
        {"trimmed copy",
         [&](LumbrixError *error) -> std::optional<QString> {
             const auto kept = rp::composition(sound, 0, 6, false, error);
             return kept ? rp::exportMovie(*kept, rp::trimmedMovieName(sound), error, &cancelled) : std::nullopt;
         }},
        {"silence removal",
         [&](LumbrixError *error) -> std::optional<QString> {
             // Here the flag goes to the composition, whose silence search reads the sound, so the
             // cancellation stops that step.
             const auto kept = rp::composition(sound, 0, 6, true, error, &cancelled);
             return kept ? rp::exportMovie(*kept, rp::trimmedMovieName(sound), error) : std::nullopt;
         }},
        {"gif", [&](LumbrixError *error) { return rp::gif(sound, 0, 6, 8, false, error, &cancelled); }},
    };
    for (const Case &job : cases) {
        LumbrixError error;
        EXPECT_FALSE(job.work(&error)) << job.what;
        EXPECT_FALSE(error.message.isEmpty()) << job.what;
        // Only the two copied recordings may remain: no output, no working file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"Recording with sound.mov", "Recording.mov"}))
            << job.what;
    }
}

TEST_F(RecordingProcessorTest, CancellingDuringAnExportStopsIt)
{
    // Long enough that the export is still running when it is cancelled.
    const QString longer = dir.filePath("long.mov");
    QProcess process;
    process.start(QString::fromLatin1(kFfmpeg), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                 "testsrc=size=320x240:rate=30:duration=120", "-c:v", "libx264",
                                                 "-preset", "ultrafast", "-pix_fmt", "yuv420p", longer});
    // The 120 s movie at 320x240 gives the export enough work to still be running when it is
    // cancelled.
    ASSERT_TRUE(process.waitForFinished(120000) && process.exitCode() == 0);
    LumbrixError error;
    const auto kept = rp::composition(longer, 0, 120, false, &error);
    ASSERT_TRUE(kept);
    std::atomic<bool> cancelled{false};
    std::optional<QString> written;
    // The thread writes `written` and `error`. They are read only after join().
    std::thread exporting([&] { written = rp::exportMovie(*kept, rp::trimmedMovieName(longer), &error, &cancelled); });
    const auto working = [&] {
        return !QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".lumbrix-export").isEmpty();
    };
    // Polls every 5 ms, for at most about 10 s, until a working file shows that the export has
    // started. After that, the cancellation is set in either case.
    for (int i = 0; i < 2000 && !working(); ++i)
        QThread::msleep(5);
    cancelled = true;
    exporting.join();
    EXPECT_FALSE(written);
    EXPECT_FALSE(QFileInfo::exists(rp::trimmedMovieName(longer)));
    // The cancelled export has also removed its working file.
    EXPECT_FALSE(working());
}
