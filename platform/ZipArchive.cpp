// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ZipArchive.h"

#include "platform/FolderFlush.h"

#include <QFileInfo>

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace {
// libzip takes and gives names in UTF-8 on every system, Windows too.
QByteArray nameBytes(const QString& name) {
    return name.toUtf8();
}

// For a failed zip_open, which leaves no archive to ask for its error. The text is copied before
// zip_error_fini, since it may belong to the error.
QString codeText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

constexpr qint64 kBlock = 256 * 1024;
} // namespace

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() {
    if (m_zip)
        zip_discard(m_zip);
}

Result ZipReader::open(const QString& path) {
    m_path = path;
    int code = 0;
    // The consistency check refuses a directory whose entries overlap or
    // disagree with their local headers, as a hostile file's may.
    m_zip = zip_open(nameBytes(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip)
        return {Failure::PackUnreadable, codeText(code), path};
    return {};
}

qint64 ZipReader::entryCount() const {
    return m_zip ? qint64(zip_get_num_entries(m_zip, 0)) : 0;
}

// An entry that exists but cannot be read is still returned, with `readable` false, so a caller
// can tell it from a missing one.
std::optional<ZipReader::Entry> ZipReader::find(const QString& name) const {
    if (!m_zip)
        return std::nullopt;
    const zip_int64_t index = zip_name_locate(m_zip, nameBytes(name).constData(), 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0)
        return std::nullopt;
    Entry entry;
    entry.index = index;
    if (stat.valid & ZIP_STAT_SIZE)
        entry.size = qint64(stat.size);
    // libzip fills only the fields whose bits are set in `valid`. A missing encryption field
    // counts as unencrypted, but a missing compression method makes the entry unreadable.
    const bool plain =
        !(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE;
    const bool known = (stat.valid & ZIP_STAT_COMP_METHOD) &&
                       zip_compression_method_supported(stat.comp_method, 0) != 0;
    entry.readable = plain && known && entry.size >= 0;
    return entry;
}

// Hands the entry to `sink` block by block. The view points into a buffer the next block
// overwrites, so the sink must use or copy it before returning. Damage may show only after blocks
// were delivered: on any failure the caller must discard what it received.
Result ZipReader::read(const Entry& entry, qint64 limit,
                       const std::function<bool(QByteArrayView block)>& sink,
                       const std::function<Result()>& stopped) {
    auto damaged = [this](const QString& detail) {
        return Result(Failure::PackSongDamaged, detail, m_path);
    };
    if (!m_zip || !entry.readable)
        return damaged(QStringLiteral("unreadable entry"));
    zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(entry.index), 0);
    if (!file)
        return damaged(QString::fromUtf8(zip_strerror(m_zip)));
    QByteArray block(kBlock, Qt::Uninitialized);
    qint64 total = 0;
    Result outcome;
    // With a limit and size of 100, the first round asks for 101 bytes and gets 100, the second
    // asks for 1 and gets 0, the end. For a limit of zero or more, `wanted` never falls to 0, so a
    // read of 0 is no artefact of asking for nothing.
    for (;;) {
        // One byte more than allowed is enough to know there is more.
        const qint64 wanted = std::min<qint64>(kBlock, limit + 1 - total);
        const zip_int64_t got = zip_fread(file, block.data(), zip_uint64_t(wanted));
        if (got < 0) {
            outcome = damaged(QString::fromUtf8(zip_file_strerror(file)));
            break;
        }
        if (got == 0) {
            if (total != entry.size)
                outcome = damaged(QStringLiteral("%1 of %2 bytes").arg(total).arg(entry.size));
            break;
        }
        total += got;
        // Checked before the sink is called, so it never receives a byte past the limit or the
        // entry's stated size.
        if (total > limit || total > entry.size) {
            outcome =
                damaged(QStringLiteral("more than %1 bytes").arg(std::min(limit, entry.size)));
            break;
        }
        if (!sink(QByteArrayView(block.constData(), qsizetype(got)))) {
            outcome = stopped();
            break;
        }
    }
    zip_fclose(file);
    return outcome;
}

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter() {
    if (m_zip)
        zip_discard(m_zip);
}

// An empty detail takes libzip's last error from the archive, so this must run before m_zip is
// discarded.
Result ZipWriter::failed(const QString& detail) {
    return {Failure::PackUnwritable,
            detail.isEmpty() && m_zip ? QString::fromUtf8(zip_strerror(m_zip)) : detail, m_path};
}

// Nothing is written to `path` yet: libzip does that in zip_close, so a writer destroyed without
// commit() leaves an existing file as it was.
Result ZipWriter::create(const QString& path) {
    m_path = path;
    int code = 0;
    m_zip = zip_open(nameBytes(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_zip)
        return failed(codeText(code));
    return {};
}

// Only registers the file, whole from offset 0. Its bytes are read during commit(), so it must
// stay in place until then.
Result ZipWriter::addFile(const QString& name, const QString& file) {
    zip_source_t* source = zip_source_file(m_zip, nameBytes(file).constData(), 0, 0);
    if (!source)
        return failed();
    const zip_int64_t index =
        zip_file_add(m_zip, nameBytes(name).constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // zip_file_add takes over the source only when it succeeds; after that the archive frees
        // it, which is why the next failure does not.
        zip_source_free(source);
        return failed();
    }
    if (zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
        return failed();
    return {};
}

// The bytes are copied because libzip reads them only in commit(), when the caller's array may be
// gone. At least one byte is allocated, as malloc(0) may return null and pass for a lack of
// memory.
Result ZipWriter::addBytes(const QString& name, const QByteArray& bytes) {
    // libzip frees the copy once the file is written.
    void* copy = std::malloc(size_t(std::max<qsizetype>(bytes.size(), 1)));
    if (!copy)
        return failed(QStringLiteral("out of memory"));
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()));
    zip_source_t* source = zip_source_buffer(m_zip, copy, zip_uint64_t(bytes.size()), 1);
    if (!source) {
        std::free(copy);
        return failed();
    }
    // The source now owns the copy, so on failure freeing the source is enough; freeing the copy
    // as well would free it twice.
    if (zip_file_add(m_zip, nameBytes(name).constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return failed();
    }
    return {};
}

Result ZipWriter::commit(const std::function<bool(double done)>& progress) {
    m_progress = progress;
    // Progress cannot stop libzip by itself: a false from the caller sets m_stopped, which the
    // cancel callback below reports. 0.001 spaces the calls at least a tenth of a percent apart.
    zip_register_progress_callback_with_state(
        m_zip, 0.001,
        [](zip_t*, double done, void* self) {
            auto* writer = static_cast<ZipWriter*>(self);
            if (writer->m_progress && !writer->m_progress(done))
                writer->m_stopped = true;
        },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        m_zip, [](zip_t*, void* self) { return static_cast<ZipWriter*>(self)->m_stopped ? 1 : 0; },
        nullptr, this);
    // The real work happens here. A failed zip_close leaves the archive open, so it is discarded
    // by hand, after failed() has read its error.
    if (zip_close(m_zip) != 0) {
        const Result why = m_stopped ? Result(Failure::Cancelled) : failed();
        zip_discard(m_zip);
        m_zip = nullptr;
        return why;
    }
    // zip_close has freed the archive; the destructor must not discard it again.
    m_zip = nullptr;
    // libzip wrote a temporary file and renamed it: the pack said saved is
    // flushed under its name, then its folder (see FolderFlush.h).
    if (Result flushed = FlushNamedFile(m_path); !flushed.ok())
        return {Failure::PackUnwritable, flushed.detail, m_path};
    // Either flush fails after the rename, so an error from here does not mean the old file is
    // still there.
    if (Result flushed = FlushFolder(QFileInfo(m_path).absolutePath()); !flushed.ok())
        return {Failure::PackUnwritable, flushed.detail, m_path};
    return {};
}
