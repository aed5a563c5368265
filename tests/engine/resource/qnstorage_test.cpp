/*
 * Exercises the storage archive end to end. QNSTORAGEWRITER builds archives in Create, Append and
 * Extend modes. QNSTORAGE walks the record chain from the trailer back to the oldest record, finds
 * entries case-insensitively and exports them to disk. QNDISK::MakeTempFile copies media out of
 * the archive chosen with QNSTORAGE::SetArchive. Assemble writes records byte by byte, so damaged
 * chains, bad flags and broken gzip members can reach the reader, which must raise QNSTORAGE::EXC
 * with a message naming the damaged record. The fixture clears the process-wide archive and temp
 * folder after each test.
 */
#include "engine/resource/qnstorage.h"
#include "engine/resource/qntempfile.h"
#include "engine/resource/storage_format.h"
#include "engine/resource/storage_writer.h"

#include "physics/dynamics/me_random.h"
#include "resource_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using restest::ReadAll;
using restest::ReadText;
using restest::Scratch;
using Bytes = std::vector<unsigned char>;

namespace {

// Gives deterministic pseudo-random bytes: setting the generator's state directly makes one seed
// always give the same buffer, and only the low 8 bits of each Next() are kept.
Bytes Noise(std::size_t n, std::uint32_t seed)
{
    MeRandomGenerator gen;
    gen.state = seed;
    Bytes b(n);
    for (auto& c : b)
        c = static_cast<unsigned char>(gen.Next() & 0xFF);
    return b;
}

// Copies the characters of s into a byte vector, with no terminating zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Assembles an archive by hand so tests can build records the writer refuses to write.
struct RawRecord {
    std::string name;
    // Record flags as the reader sees them; the tests use 0 for plain data, 1 for a gzip member, 2
    // for a folder and 4 for bits the format does not know.
    std::uint32_t flags;
    // Size the record claims once unpacked; tests set it to disagree with stored on purpose.
    std::uint32_t unpacked;
    // Data placed after the name; its length becomes the header's stored size.
    Bytes stored;
};

// Lays out each record as a header, then its name, then its stored bytes, and ends the file with a
// 4-byte trailer. Each header opens with a back-link, and the trailer is the same kind of link for
// the newest record: the previous record's length plus 4, so counting that many bytes back from
// just past the link field lands on that record's start. Example: a.bin with 3 data bytes spans 48
// + 5 + 3 = 56 bytes, so the next link is 60, read at offset 60 and pointing back to 0.
Bytes Assemble(const std::vector<RawRecord>& records)
{
    using namespace storage_format;
    Bytes out;
    // The oldest record has no record before it, so its link is 0. With no records the whole file
    // is a zero trailer.
    std::uint32_t link = 0;
    for (const RawRecord& r : records) {
        // Header bytes not written below stay zero.
        unsigned char h[kHeaderSize] = {};
        Put32(h, link);
        Put32(h + 4, r.unpacked);
        Put32(h + 8, static_cast<std::uint32_t>(r.stored.size()));
        Put32(h + 12, r.flags);
        Put32(h + 16, 0x20);
        // The name length sits at offset 44; the name itself follows the header rather than
        // sitting inside it.
        Put32(h + 44, static_cast<std::uint32_t>(r.name.size()));
        out.insert(out.end(), h, h + kHeaderSize);
        out.insert(out.end(), r.name.begin(), r.name.end());
        out.insert(out.end(), r.stored.begin(), r.stored.end());
        // Link for the next record, or for the trailer: this record's full length plus the 4 bytes
        // of the link field.
        link = static_cast<std::uint32_t>(kHeaderSize + r.name.size() + r.stored.size() + 4);
    }
    // The trailer points at the newest record, or is 0 when records is empty.
    unsigned char t[4];
    Put32(t, link);
    out.insert(out.end(), t, t + 4);
    return out;
}

class Storage : public Scratch {
protected:
    // Clears the process-wide archive and the temp folder before the scratch teardown, so no later
    // test sees an archive set here or temp copies made here.
    void TearDown() override
    {
        QNSTORAGE::SetArchive(nullptr);
        QNDISK::RemoveTempFolder();
        Scratch::TearDown();
    }

    // Lists names in the order FirstEntry/NextEntry walk them, which is newest first: the
    // round-trip test adds flame.gbm first and sees it last.
    std::vector<std::string> Names(const std::string& archive)
    {
        std::vector<std::string> names;
        QNSTORAGE s;
        s.Open(archive.c_str());
        for (bool more = s.FirstEntry(); more; more = s.NextEntry())
            names.push_back(s.EntryName().Text());
        return names;
    }

    // Exporting `name` flattened into out/ must raise the storage error and leave no file.
    void ExpectDamagedExport(const std::string& archive, const char* name)
    {
        QNSTORAGE s;
        s.Open(archive.c_str());
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // case.
        ASSERT_TRUE(s.Find(QNSTRING(name)));
        EXPECT_THROW(s.Export(true, QNSTRING(Path("out").c_str()), true, QNSTRING("copy.bin")),
                     QNSTORAGE::EXC);
        // A refused export must leave no partial output behind, not merely report the error.
        EXPECT_FALSE(restest::FileExists(Path("out/copy.bin")));
        s.Close();
    }
};

} // namespace

TEST_F(Storage, RoundTripStoredGzipFolderAndEmptyRecords)
{
    const Bytes mesh = Noise(250000, 5), sound = Noise(777, 6);
    const std::string archive = Path("media.arc");
    // Metadata for hum.wav. The time sum below is expected to come back as a modification time of
    // exactly 1500000000 seconds, and these attributes as a file with no write bits.
    QNSTORAGERECORD dated;
    dated.attributes = 0x21;
    dated.lastWriteTime = 116444736000000000ull + 15000000000000000ull;
    dated.lastAccessTime = dated.lastWriteTime;
    {
        QNSTORAGEWRITER w;
        w.Open(archive.c_str(), QNSTORAGEWRITER::Mode::Create);
        // The final true stores a gzip member (flags 1 below); hum.wav's false stores it plain
        // (flags 0).
        w.AddBytes("media\\effects\\meshes\\flame.gbm", mesh.data(), mesh.size(), true);
        // Forward slashes are stored as backslashes, as the listed names show.
        w.AddBytes("media/sounds/hum.wav", sound.data(), sound.size(), false, dated);
        w.AddFolder("media\\empty\\folder");
        // A null pointer with size 0 makes an empty record, which is exported as an empty file.
        w.AddBytes("media\\zero.txt", nullptr, 0, true);
        EXPECT_EQ(w.Count(), 4u);
        w.Close();
    }
    // Newest first, with every separator a backslash.
    EXPECT_EQ(Names(archive), (std::vector<std::string>{"media\\zero.txt", "media\\empty\\folder",
                                                          "media\\sounds\\hum.wav",
                                                          "media\\effects\\meshes\\flame.gbm"}));

    QNSTORAGE s;
    s.Open(archive.c_str());
    const QNSTRING out(Path("out").c_str());
    ASSERT_TRUE(s.Find(QNSTRING("media\\effects\\meshes\\flame.gbm")));
    EXPECT_EQ(s.Flags(), 1u);
    EXPECT_EQ(s.UnpackedSize(), mesh.size());
    // Only an upper bound: the gzip member may be somewhat larger than the 250000 random bytes it
    // holds, but not by 200 or more.
    EXPECT_LT(s.StoredSize(), mesh.size() + 200);
    // Export returns the path it wrote. Unflattened, the stored backslash components become
    // directories under out.
    EXPECT_EQ(std::string(s.Export(false, out, false).Text()), Path("out/media/effects/meshes/flame.gbm"));
    EXPECT_EQ(ReadAll(Path("out/media/effects/meshes/flame.gbm")), mesh);

    ASSERT_TRUE(s.Find(QNSTRING("media\\sounds\\hum.wav")));
    EXPECT_EQ(s.Flags(), 0u);
    EXPECT_EQ(s.StoredSize(), sound.size());
    s.Export(false, out, false);
    const std::string hum = Path("out/media/sounds/hum.wav");
    EXPECT_EQ(ReadAll(hum), sound);
    struct stat info;
    ASSERT_EQ(stat(hum.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(info.st_mode & 0222, 0u);   // read-only restored on a plain export
    chmod(hum.c_str(), 0644);

    ASSERT_TRUE(s.Find(QNSTRING("media\\empty\\folder")));
    // A folder record writes no file, so Export returns an empty path, yet the folder tree is
    // created.
    EXPECT_TRUE(s.Export(false, out, false).IsEmpty());
    EXPECT_TRUE(restest::FileExists(Path("out/media/empty/folder")));
    // Flattened, a folder has nowhere to go, so nothing is created, not even the destination
    // folder.
    EXPECT_TRUE(s.Export(false, QNSTRING(Path("flat").c_str()), true).IsEmpty());
    EXPECT_FALSE(restest::FileExists(Path("flat")));

    ASSERT_TRUE(s.Find(QNSTRING("media\\zero.txt")));
    // Flattening keeps only the last name component, so zero.txt lands directly in out.
    s.Export(false, out, true);
    EXPECT_TRUE(restest::FileExists(Path("out/zero.txt")));
    EXPECT_TRUE(ReadAll(Path("out/zero.txt")).empty());

    // Export leaves the archive positioned on its record.
    ASSERT_TRUE(s.Find(QNSTRING("media\\sounds\\hum.wav")));
    s.Export(true, out, true, QNSTRING("again.wav"));
    // The second copy shows that the record's data can still be read after an earlier export.
    s.Export(true, out, true, QNSTRING("again2.wav"));
    EXPECT_EQ(ReadAll(Path("out/again2.wav")), sound);
}

TEST_F(Storage, NewestWinsCaseInsensitivelyAndMissesFindNothing)
{
    const std::string archive = Path("dup.arc");
    QNSTORAGEWRITER w;
    w.Open(archive.c_str(), QNSTORAGEWRITER::Mode::Create);
    w.AddBytes("media\\hud\\font.dds", "old", 3, true);
    w.AddBytes("media\\other.dds", "other", 5, false);
    // Same name in a different case, added later; the lookup must return this plain record, not
    // the older gzip one.
    w.AddBytes("Media\\HUD\\Font.dds", "new", 3, false);
    w.Close();

    QNSTORAGE s;
    s.Open(archive.c_str());
    // The lookup ignores case, and because the walk starts at the newest record it stops at
    // Media\HUD\Font.dds.
    ASSERT_TRUE(s.Find(QNSTRING("MEDIA\\hud\\FONT.DDS")));
    EXPECT_STREQ(s.EntryName().Text(), "Media\\HUD\\Font.dds");
    s.Export(true, QNSTRING(dir.c_str()), true, QNSTRING("f.dds"));
    EXPECT_EQ(ReadText(Path("f.dds")), "new");

    // A prefix of a stored name is not a match.
    EXPECT_FALSE(s.Find(QNSTRING("media\\hud\\font.dd")));
    // A failed Find leaves no current entry, so the Export below has nothing to write and throws.
    EXPECT_FALSE(s.HasEntry());
    // An empty name finds nothing instead of throwing.
    EXPECT_FALSE(s.Find(QNSTRING()));
    EXPECT_THROW(s.Export(true, QNSTRING(dir.c_str()), true), QNSTORAGE::EXC);

    // The writer keeps wildcards out of stored names.
    QNSTORAGEWRITER bad;
    bad.Open(Path("bad.arc").c_str(), QNSTORAGEWRITER::Mode::Create);
    EXPECT_THROW(bad.AddBytes("media\\*.dds", "x", 1, false), QNSTORAGE::EXC);
    EXPECT_THROW(bad.AddBytes("", "x", 1, false), QNSTORAGE::EXC);
    // 260 characters is one more than the 259 the reader accepts as a name length.
    EXPECT_THROW(bad.AddBytes(std::string(260, 'n').c_str(), "x", 1, false), QNSTORAGE::EXC);
}

TEST_F(Storage, EmptyArchives)
{
    QNSTORAGEWRITER w;
    w.Open(Path("empty.arc").c_str(), QNSTORAGEWRITER::Mode::Create);
    w.Close();
    // Closing with no records still writes the 4-byte zero trailer, which is the whole file here.
    EXPECT_EQ(ReadAll(Path("empty.arc")), Bytes(4, 0));

    restest::WriteText(Path("host.bin"), "some program bytes");
    // Append with no records must leave host.bin readable as an archive with no entries, as the
    // loop checks.
    w.Open(Path("host.bin").c_str(), QNSTORAGEWRITER::Mode::Append);
    w.Close();

    for (const char* name : {"empty.arc", "host.bin"}) {
        QNSTORAGE s;
        s.Open(Path(name).c_str());
        // A zero trailer reads as an empty chain, not as damage.
        EXPECT_FALSE(s.FirstEntry());
        EXPECT_FALSE(s.Find(QNSTRING("anything")));
        EXPECT_FALSE(s.HasEntry());
    }

    // Extending an empty archive drops its zero trailer and starts the chain.
    w.Open(Path("host.bin").c_str(), QNSTORAGEWRITER::Mode::Extend);
    w.AddBytes("a.txt", "A", 1, true);
    w.Close();
    EXPECT_EQ(Names(Path("host.bin")), std::vector<std::string>{"a.txt"});
    // Extend keeps everything before the old trailer, so the host's 18 bytes still lead the file.
    EXPECT_EQ(ReadText(Path("host.bin")).substr(0, 18), "some program bytes");
}

TEST_F(Storage, AppendedAfterArbitraryBytesAndExtended)
{
    const std::string host = Path("host.bin");
    const Bytes junk = Noise(4099, 77);
    restest::WriteAll(host, junk.data(), junk.size());
    QNSTORAGEWRITER w;
    w.Open(host.c_str(), QNSTORAGEWRITER::Mode::Append);
    w.AddBytes("one.txt", "first", 5, true);
    w.AddBytes("two.txt", "second", 6, false);
    w.Close();
    // Extend continues the existing chain instead of starting a second archive, so all four
    // records are listed.
    w.Open(host.c_str(), QNSTORAGEWRITER::Mode::Extend);
    w.AddBytes("one.txt", "replaced", 8, true);
    w.AddBytes("three.txt", "third", 5, true);
    w.Close();

    // one.txt appears twice: the newer copy only shadows the older one, and nothing is removed.
    EXPECT_EQ(Names(host), (std::vector<std::string>{"three.txt", "one.txt", "two.txt", "one.txt"}));
    const Bytes all = ReadAll(host);
    // The archive sits after the host bytes and leaves them untouched at the front of the file.
    EXPECT_TRUE(std::equal(junk.begin(), junk.end(), all.begin()));

    QNSTORAGE s;
    s.Open(host.c_str());
    // The uppercase lookup finds the newest one.txt, written by the Extend pass.
    ASSERT_TRUE(s.Find(QNSTRING("ONE.TXT")));
    s.Export(true, QNSTRING(dir.c_str()), true, QNSTRING("one.out"));
    EXPECT_EQ(ReadText(Path("one.out")), "replaced");
    ASSERT_TRUE(s.Find(QNSTRING("two.txt")));
    s.Export(true, QNSTRING(dir.c_str()), true, QNSTRING("two.out"));
    EXPECT_EQ(ReadText(Path("two.out")), "second");
}

TEST_F(Storage, FoundThroughTheProgramsOwnFile)
{
    // A copy of this test program with an archive appended after its last byte, run as a child:
    // it opens "*" and exports a record into out/.
    char self[4096];
    // readlink adds no terminating zero, so one byte is kept free and the end is set by hand.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const Bytes program = ReadAll(self);
    ASSERT_FALSE(program.empty());
    const std::string copy = Path("carrier");
    // The archive is appended to this copy; the running test binary stays as it is.
    restest::WriteAll(copy, program.data(), program.size());
    QNSTORAGEWRITER w;
    w.Open(copy.c_str(), QNSTORAGEWRITER::Mode::Append);
    w.AddBytes("media\\self\\hello.txt", "hello from inside", 17, true);
    w.Close();
    // Makes the copy executable so it can be run as a child.
    ASSERT_EQ(chmod(copy.c_str(), 0755), 0);

    QNDISK::CreateFolders(QNSTRING(Path("out").c_str()));
    // The argument tells the child where to export. A zero exit code and the file in out show that
    // it found the archive inside its own executable.
    EXPECT_EQ(restest::RunChild(copy, "self:" + Path("out")), 0);
    EXPECT_EQ(ReadText(Path("out/hello.txt")), "hello from inside");

    // "*" resolves to the path of the running program, which is the test binary itself here, not
    // the copy.
    QNSTORAGE::SetArchive("*");
    EXPECT_STREQ(QNSTORAGE::Archive().Text(), self);
    QNSTORAGE::SetArchive("media.arc");
    EXPECT_STREQ(QNSTORAGE::Archive().Text(), "media.arc");
    // Null clears the archive, so Archive() reads empty.
    QNSTORAGE::SetArchive(nullptr);
    EXPECT_TRUE(QNSTORAGE::Archive().IsEmpty());
}

TEST_F(Storage, ExportFlattenNewNameAndOverwrite)
{
    const std::string archive = Path("m.arc");
    QNSTORAGEWRITER w;
    w.Open(archive.c_str(), QNSTORAGEWRITER::Mode::Create);
    w.AddBytes("media\\effects\\meshes\\flame.gbm", "FLAME", 5, true);
    w.Close();

    QNSTORAGE s;
    s.Open(archive.c_str());
    ASSERT_TRUE(s.Find(QNSTRING("media\\effects\\meshes\\flame.gbm")));
    const QNSTRING target(Path("dest").c_str());
    QNDISK::CreateFolders(target);
    // A new name with flattening puts the data directly in dest under that name, and no media
    // folders are made.
    EXPECT_STREQ(s.Export(false, target, true, QNSTRING("~temp0~.tmp")).Text(),
                 Path("dest/~temp0~.tmp").c_str());
    EXPECT_EQ(ReadText(Path("dest/~temp0~.tmp")), "FLAME");
    EXPECT_FALSE(restest::FileExists(Path("dest/media")));

    // Flattened with no new name, the last component of the stored name is used.
    s.Export(false, target, true);
    EXPECT_EQ(ReadText(Path("dest/flame.gbm")), "FLAME");

    // Unflattened with a new name, only the last component is replaced and the stored folders are
    // kept.
    s.Export(false, target, false, QNSTRING("renamed.gbm"));
    EXPECT_EQ(ReadText(Path("dest/media/effects/meshes/renamed.gbm")), "FLAME");

    restest::WriteText(Path("dest/flame.gbm"), "mine");
    // With the first argument false, an existing file raises an error instead of being
    // overwritten.
    try {
        s.Export(false, target, true);
        FAIL() << "overwrote without leave";
    } catch (const QNDISK::EXC&) {
        const std::string want = "File already exists exporting '" + Path("dest/flame.gbm") +
                                 "' from storage file '" + archive + "'.";
        // The message names both the destination and the archive, and the result code is 0.
        EXPECT_EQ(QNEXCEPTION::Message(), want);
        EXPECT_EQ(QNEXCEPTION::ResultCode(), 0u);
    }
    // The existing file keeps its own content after the refused export.
    EXPECT_EQ(ReadText(Path("dest/flame.gbm")), "mine");
}

TEST_F(Storage, DamagedRecordsRaiseAndLeaveNoFile)
{
    const Bytes payload = Noise(60000, 9);
    // A sound gzip member from the writer, damaged in different ways below; size is what it
    // unpacks to.
    const Bytes member = QNSTORAGEWRITER::Gzip(payload.data(), payload.size());
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
    QNDISK::CreateFolders(QNSTRING(Path("out").c_str()));

    {   // Truncated gzip member in an otherwise sound chain.
        // Half the member, so inflating runs out of input before the end.
        Bytes cut(member.begin(), member.begin() + member.size() / 2);
        // A good plain record sits before the damaged one, so the chain itself stays sound.
        const Bytes arc = Assemble({{"ok.bin", 0, 2, Text("ok")}, {"cut.bin", 1, size, cut}});
        restest::WriteAll(Path("cut.arc"), arc.data(), arc.size());
        ExpectDamagedExport(Path("cut.arc"), "cut.bin");
    }
    {   // CRC-32 of the member wrong: all bytes inflate, the trailer check fails.
        Bytes bad = member;
        // A gzip member ends with a 4-byte CRC-32 and then a 4-byte size, so size - 7 is the CRC's
        // second byte: all the data inflates but the check fails.
        bad[bad.size() - 7] ^= 0x01;
        const Bytes arc = Assemble({{"crc.bin", 1, size, bad}});
        restest::WriteAll(Path("crc.arc"), arc.data(), arc.size());
        ExpectDamagedExport(Path("crc.arc"), "crc.bin");
    }
    {   // The record says fewer bytes than the member holds.
        // The record claims 10 bytes fewer than the member inflates to.
        const Bytes arc = Assemble({{"long.bin", 1, size - 10, member}});
        restest::WriteAll(Path("long.arc"), arc.data(), arc.size());
        ExpectDamagedExport(Path("long.arc"), "long.bin");
    }
    {   // Junk after the member, a second member, and an empty record holding bytes that are not gzip.
        Bytes junk = member;
        // The first two records hold a complete member with more bytes after it; the third claims
        // an empty gzip record but holds plain text. Each must be refused.
        junk.insert(junk.end(), {'j', 'u', 'n', 'k'});
        Bytes twice = member;
        twice.insert(twice.end(), member.begin(), member.end());
        const Bytes arc = Assemble({{"junk.bin", 1, size, junk}, {"twice.bin", 1, size, twice},
                                    {"empty.bin", 1, 0, Text("not gzip at all")}});
        restest::WriteAll(Path("extra.arc"), arc.data(), arc.size());
        for (const char* name : {"junk.bin", "twice.bin", "empty.bin"})
            ExpectDamagedExport(Path("extra.arc"), name);
    }

    // A sound two-record archive, copied and patched for each chain case below.
    const Bytes good = Assemble({{"a.bin", 0, 3, Text("AAA")}, {"b.bin", 1, size, member}});
    // b.bin's header starts right after a.bin's 56 bytes, and its fields are patched at offsets
    // from here.
    const std::size_t bStart = 48 + 5 + 3;   // a.bin's record length
    // Each damage names the damaged record: by its name when that can be read, else by its
    // place in the chain.
    auto expectChainDamage = [&](const Bytes& arc, const char* name, const std::string& says) {
        restest::WriteAll(Path("bad.arc"), arc.data(), arc.size());
        QNSTORAGE s;
        s.Open(Path("bad.arc").c_str());
        try {
            // Damage found while walking the chain raises from Find itself, before any export.
            s.Find(QNSTRING(name));
            ADD_FAILURE() << name << ": no error";
        } catch (const QNSTORAGE::EXC& e) {
            // The message wraps the reason in the archive's path.
            EXPECT_EQ(std::string(e.what()), "Storage file '" + Path("bad.arc") + "' is damaged (" + says + ").");
        }
    };
    {   // Name length beyond 259.
        Bytes arc = good;
        // 300 is more than the 259 a name may have.
        storage_format::Put32(arc.data() + bStart + 44, 300);
        expectChainDamage(arc, "b.bin", "the newest record: bad name length");
    }
    {   // Name length that runs past the record.
        Bytes arc = good;
        // A 6-byte name plus the stored size runs one byte past where the trailer says the record
        // ends.
        storage_format::Put32(arc.data() + bStart + 44, 6);
        expectChainDamage(arc, "b.bin", "the newest record: stored size does not fit the record");
    }
    {   // Trailer larger than the file, and one pointing into the middle of a record.
        Bytes arc = good;
        // A trailer reaching back past the file's start is rejected before any record is read.
        storage_format::Put32(arc.data() + arc.size() - 4, static_cast<std::uint32_t>(arc.size() + 10));
        expectChainDamage(arc, "b.bin", "bad trailer");
        // 70 bytes back from the end lands inside b.bin's gzip data, and the word read there as a
        // name length is refused.
        storage_format::Put32(arc.data() + arc.size() - 4, 70);
        expectChainDamage(arc, "b.bin", "the newest record: bad name length");
    }
    {   // Back-link of the newest record off by one, and pointing before the file.
        Bytes arc = good;
        // The correct link is bStart + 4, so one more points one byte before the start of the
        // file.
        storage_format::Put32(arc.data() + bStart, static_cast<std::uint32_t>(bStart + 4 + 1));
        expectChainDamage(arc, "a.bin", "record 'b.bin': bad back-link");
        // 100000 reaches far before the start of the file.
        storage_format::Put32(arc.data() + bStart, 100000);
        expectChainDamage(arc, "a.bin", "record 'b.bin': bad back-link");
        // One short: the older record is read from its second byte, where no name can be read.
        storage_format::Put32(arc.data() + bStart, static_cast<std::uint32_t>(bStart + 4 - 1));
        expectChainDamage(arc, "a.bin", "the record before 'b.bin': bad name length");
    }
    {   // Stored size beyond the file.
        Bytes arc = good;
        // A stored size near 2^31 makes the record run past the end of the file.
        storage_format::Put32(arc.data() + bStart + 8, 0x7FFFFFF0u);
        expectChainDamage(arc, "b.bin", "record 'b.bin': record beyond the end of the file");
    }
    {   // A plain record whose unpacked size exceeds what it stores.
        // A plain record must store exactly its unpacked size; here it stores 5 bytes against 500.
        const Bytes arc = Assemble({{"p.bin", 0, 500, Text("short")}});
        expectChainDamage(arc, "p.bin", "record 'p.bin': stored size differs from the unpacked size");
    }
    {   // A folder record with data, and a record with flag bits the format does not know.
        // Flags 2 mark a folder, which may hold no data; flags 4 are not known to the format; the
        // last record is a gzip record claiming 10 bytes with nothing stored.
        expectChainDamage(Assemble({{"dir", 2, 0, Text("data")}}), "dir", "record 'dir': folder record holds data");
        expectChainDamage(Assemble({{"odd.bin", 4, 1, Text("x")}}), "odd.bin", "record 'odd.bin': unknown record flags");
        expectChainDamage(Assemble({{"gz.bin", 1, 10, Bytes()}}), "gz.bin", "record 'gz.bin': gzip record without data");
    }
    {   // A name that climbs out of the destination is refused on a full export.
        // Resolved under out/deep, this name ends at out/evil.txt, outside the destination, so the
        // full export is refused and neither candidate file appears.
        const Bytes arc = Assemble({{"media\\..\\..\\evil.txt", 0, 1, Text("x")}});
        restest::WriteAll(Path("evil.arc"), arc.data(), arc.size());
        QNSTORAGE s;
        s.Open(Path("evil.arc").c_str());
        ASSERT_TRUE(s.FirstEntry());
        EXPECT_THROW(s.Export(true, QNSTRING(Path("out/deep").c_str()), false), QNSTORAGE::EXC);
        EXPECT_FALSE(restest::FileExists(Path("evil.txt")));
        EXPECT_FALSE(restest::FileExists(Path("out/evil.txt")));
        QNSTORAGEWRITER w;
        w.Open(Path("w.arc").c_str(), QNSTORAGEWRITER::Mode::Create);
        // The writer refuses a leading "..", an absolute path and a drive-relative name when they
        // are added.
        EXPECT_THROW(w.AddBytes("..\\x", "x", 1, false), QNSTORAGE::EXC);
        EXPECT_THROW(w.AddBytes("/abs", "x", 1, false), QNSTORAGE::EXC);
        EXPECT_THROW(w.AddBytes("C:x", "x", 1, false), QNSTORAGE::EXC);
        // Dots inside a component, as in a..b or .x, do not climb a level, so this name is
        // accepted.
        EXPECT_NO_THROW(w.AddBytes("a..b\\.x", "x", 1, false));
    }
    {   // Too short to hold a trailer.
        // Two bytes cannot hold the 4-byte trailer; the error shows up once the walk starts.
        restest::WriteText(Path("tiny.arc"), "ab");
        QNSTORAGE s;
        s.Open(Path("tiny.arc").c_str());
        EXPECT_THROW(s.FirstEntry(), QNSTORAGE::EXC);
    }
}

TEST_F(Storage, TempFileCopiesComeFromTheArchive)
{
    const std::string archive = Path("media.arc");
    QNSTORAGEWRITER w;
    w.Open(archive.c_str(), QNSTORAGEWRITER::Mode::Create);
    QNSTORAGERECORD readOnly;
    // The same attributes that made the round-trip export read-only; this copy must still be
    // writable.
    readOnly.attributes = 0x21;
    w.AddBytes("media\\a.gbm", "mesh A", 6, true, readOnly);
    w.Close();

    QNTEMPFILE temp;
    // No archive: the name itself, nothing copied.
    EXPECT_STREQ(QNDISK::MakeTempFile(temp, QNSTRING("media\\a.gbm"), true).Text(), "media\\a.gbm");
    QNSTORAGE::SetArchive(archive.c_str());
    // With the third argument false, nothing is copied even though an archive is set.
    EXPECT_STREQ(QNDISK::MakeTempFile(temp, QNSTRING("media\\a.gbm"), false).Text(), "media\\a.gbm");

    const std::uint32_t before = QNDISK::TempFileCount();
    // A copy is named ~tempN~.tmp inside the temp folder, with N the count before the call, and
    // the count rises by one.
    const std::string first = QNDISK::MakeTempFile(temp, QNSTRING("MEDIA\\A.GBM"), true).Text();
    EXPECT_EQ(QNDISK::TempFileCount(), before + 1);
    EXPECT_NE(first.find("~temp" + std::to_string(before) + "~.tmp"), std::string::npos);
    EXPECT_EQ(first.rfind(QNDISK::TempFolder().Text(), 0), 0u);
    EXPECT_EQ(ReadText(first), "mesh A");
    EXPECT_TRUE(temp.FromArchive());
    struct stat info;
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);   // copies never become read-only

    QNTEMPFILE other;
    // A second QNTEMPFILE gets its own file, and the first copy stays in place.
    const std::string second = QNDISK::MakeTempFile(other, QNSTRING("media\\a.gbm"), true).Text();
    EXPECT_NE(first, second);
    EXPECT_TRUE(restest::FileExists(first));

    // The next copy on the same temp file deletes the earlier one.
    const std::string third = QNDISK::MakeTempFile(temp, QNSTRING("media\\a.gbm"), true).Text();
    // Reusing temp deleted its previous copy.
    EXPECT_FALSE(restest::FileExists(first));
    // Close deletes the current copy and clears the path.
    temp.Close();
    EXPECT_FALSE(restest::FileExists(third));
    EXPECT_TRUE(temp.Path().IsEmpty());

    // A missing medium exports nothing: the path comes back, no file behind it.
    const std::string missing = QNDISK::MakeTempFile(temp, QNSTRING("media\\b.gbm"), true).Text();
    // A medium missing from the archive is not an error here: a path is still issued, but no file
    // is written.
    EXPECT_FALSE(missing.empty());
    EXPECT_FALSE(restest::FileExists(missing));
    temp.Close();
    // Closing other removes the second copy, which outlived all of temp's copies.
    other.Close();
    EXPECT_FALSE(restest::FileExists(second));
}

TEST_F(Storage, TempFileSwallowsADamagedRecordButNotADamagedChain)
{
    const Bytes member = QNSTORAGEWRITER::Gzip("some medium bytes", 17);
    // Dropping the last 6 bytes cuts into the gzip trailer, so the data ends early.
    Bytes cut(member.begin(), member.end() - 6);
    const Bytes arc = Assemble({{"media\\bad.dds", 1, 17, cut}});
    restest::WriteAll(Path("bad.arc"), arc.data(), arc.size());
    QNSTORAGE::SetArchive(Path("bad.arc").c_str());
    QNTEMPFILE temp;
    std::string path;
    // Damage inside a single record is kept on the temp file instead of being thrown.
    EXPECT_NO_THROW(path = QNDISK::MakeTempFile(temp, QNSTRING("media\\bad.dds"), true).Text());
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(restest::FileExists(path));
    // The archive's reason is kept for the loader's message.
    EXPECT_TRUE(temp.Missing());
    EXPECT_EQ(std::string(temp.Failure().Text()),
              "Storage file '" + Path("bad.arc") + "' is damaged (gzip record: gzip data ends early).");
    // Shown maps the temp path back to the medium's own name for messages.
    EXPECT_STREQ(temp.Shown(QNSTRING(path.c_str())).Text(), "media\\bad.dds");

    Bytes broken = arc;
    // A trailer of 9999 points before the start of this small file, so the chain itself is
    // damaged.
    storage_format::Put32(broken.data() + broken.size() - 4, 9999);
    restest::WriteAll(Path("bad.arc"), broken.data(), broken.size());
    // Chain damage is raised, with the medium's name placed in front of the archive's message.
    try {
        QNDISK::MakeTempFile(temp, QNSTRING("media\\bad.dds"), true);
        ADD_FAILURE() << "a damaged chain raises";
    } catch (const QNSTORAGE::EXC& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to read 'media\\bad.dds' from the archive. Storage file '" +
                                             Path("bad.arc") + "' is damaged (bad trailer).");
    }
    // After the throw, the temp file holds no path.
    EXPECT_TRUE(temp.Path().IsEmpty());
}
