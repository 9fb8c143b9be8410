// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <vector>

// Every way the program's work can fail, from copying a file to reading the
// record of kept originals. The core and both front ends speak only this; the
// words the user reads are made from it in one place (session/Texts).
enum class Failure {
    None,
    // Copying a file over a track.
    SourceUnreadable,    // missing, not a regular file, or a read error
    SourceChanged,       // removed, replaced, shortened or grown during the copy
    TargetFolderMissing, // the folder that should hold the target does not exist
    TargetIsFolder,      // the target names a folder
    TargetReadOnly,      // the target file itself may not be written
    TargetInUse,         // another program (the running game) holds the target open
    PathTooLong,         // a path or a name is longer than the system allows
    DiskFull,            // no space or file size limit reached
    Cancelled,           // the progress routine asked to stop
    WriteFailed,         // any other failure to write or commit the target
    // The chosen file.
    NotMp3,           // holds no MPEG audio
    SameFile,         // is the track itself
    FramesUnusable,   // its frames cannot be followed to adjust their gain
    ConversionFailed, // the encoder, or the file it writes the converted song into, failed
    NoSound,          // a song with no samples, or less than a second of them
    SongDamaged,      // a song that opened, with a stretch further on that cannot be decoded
    RepeatTooLong,    // the loop or the song to repeat is longer than can be held
    NoLoopFound,      // no stretch of the song repeats well enough to loop
    // The game.
    GameFolderEmpty,   // no folder given, or not a folder
    NotGameFolder,     // a folder without the game's executable
    NoSuchTrack,       // the music folder has no track of that name
    FolderUnlistable,  // a folder that exists but cannot be listed
    TrackNameUnusable, // a name with a separator or control character: no record can hold it
    // The originals store.
    TrackUnreadable,  // the track to keep or restore over cannot be read
    RecordUnreadable, // the record file exists but cannot be read
    RecordDamaged,    // the record file is not a record
    StoreUnwritable,  // a file or folder of the store cannot be written
    StoreFull,        // no space left where the store is
    NothingKept,      // the track has no kept original
    KeptFileDamaged,  // the kept original is missing or no longer its bytes
    RecordNotUpdated, // the work was done but the record could not say so
    StoreLocked,      // a lock of the store is held too long or cannot be checked
    TrackChanged,     // a restore would write over bytes nobody kept (an update, another program)
    Several,          // some of several tracks failed; `tracks` says which and why
    // Music packs.
    PackUnreadable,      // the pack file cannot be opened or read, or is no zip file
    PackUnusable,        // no pack of a format this program reads, or one that breaks its rules
    PackSongDamaged,     // a song in the pack is not the bytes its manifest names
    PackUnwritable,      // the pack file cannot be written
    NothingToPack,       // the game holds no replacement whose bytes could go in a pack
    NotInGame,           // the pack names a track this game does not have
    MadeForAnother,      // the game's own track is not the one the pack was made for
    GameOwnMusic,        // a replacement that is one of the game's own tracks: no pack takes it
    TemporaryUnwritable, // the temporary folder the songs are unpacked into cannot be written
    // A track's pool of songs.
    PoolFull,  // the pool holds as many songs as a pool may
    NotInPool, // the pool holds no such song
    NoPool,    // the track has no pool
    // A pack's cover picture.
    CoverUnusable, // no PNG or JPEG within the bounds a cover has
    // The application menu's entry.
    DesktopEntryUnwritable, // its file or its icon cannot be written or removed
};

// What exactly broke a rule, where the failure alone does not say enough for
// the user to mend it (which rule of a pack's). Worded in Texts, with the
// result's `subject` (a name, a number) in the words.
enum class Reason {
    None,
    // A music pack's file and manifest.
    PackTooManyFiles,
    PackNoManifest,
    PackManifestUnreadable,
    PackManifestTooLarge,
    PackManifestNotJson,
    PackNoFormat,
    PackNewerFormat, // subject: the format's number
    PackTitleNotALine,
    PackNoSongs,
    PackTooManySongs,
    PackSongNotAnObject,
    PackTrackNameNotPlain, // subject: the track's name
    PackSongNameNotPlain,  // subject: the song's name in the pack
    PackNoDigest,          // subject: the song's name in the pack
    PackNoSize,            // subject: the song's name in the pack
    PackSettingNotAFlag,   // subject: the song's name in the pack
    PackEditNotAnEdit,     // subject: the song's name in the pack
    PackCreditNotALine,    // subject: the song's name in the pack, or empty for the pack's
    PackOriginalNotKnown,  // subject: the song's name in the pack
    PackTrackTwice,        // subject: the track's name
    PackSongTwoContents,   // subject: the song's name in the pack
    PackTooManyBytes,
    PackSongMissing,   // subject: the song's name in the pack
    PackCoverNotAFile, // the cover is named without a plain name and a size within bounds
};

struct TrackResult;

// The outcome of one piece of work: nothing failed, or what failed (its role
// in the work), the failure that caused it when that is another one (a
// record not updated because the store was locked), the system's own words
// for developers (`detail`, never part of the program's sentence: the command
// line adds it on a line of its own for a bug report), which rule was broken
// where the failure has several (`reason`, about `subject`), and the
// file or folder concerned (`path`). Work on several tracks says for each
// track that failed why (`tracks`). A result is always read: one left unread
// is how a failure gets reported as success.
// (Defined below TrackResult: a vector of a type not yet whole may be a
// member, but clang instantiates its destructor in any body written here.)
struct [[nodiscard]] Result {
    Result();
    Result(Failure failure, QString detail = {}, QString path = {});

    // `role` because of `cause`: the cause's failure, words and path.
    static Result because(Failure role, const Result& cause);
    // What caused this failure, as a result of its own.
    Result causeResult() const;

    Failure failure = Failure::None;
    Failure cause = Failure::None;
    QString detail;
    QString path;
    // Which rule, where the failure has several (its words are the user's).
    Reason reason = Reason::None;
    QString subject;
    std::vector<TrackResult> tracks;

    bool ok() const { return failure == Failure::None; }
    bool cancelled() const { return failure == Failure::Cancelled; }
};

// One track's part in work on several.
struct TrackResult {
    QString track;
    Result result;
};

inline Result::Result() = default;

inline Result::Result(Failure failure, QString detail, QString path)
    : failure(failure), detail(std::move(detail)), path(std::move(path)) {}

inline Result Result::because(Failure role, const Result& cause) {
    Result result(role, cause.detail, cause.path);
    result.cause = cause.failure;
    result.reason = cause.reason;
    result.subject = cause.subject;
    return result;
}

inline Result Result::causeResult() const {
    Result result(cause, detail, path);
    result.reason = reason;
    result.subject = subject;
    return result;
}

// What a progress routine answers.
enum class Progress { Continue, Stop };
