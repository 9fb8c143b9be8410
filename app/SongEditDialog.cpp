// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SongEditDialog.h"

#include "app/ScreenFit.h"

#include "core/FileDigest.h"
#include "core/SongAudition.h"
#include "platform/AudioService.h"
#include "platform/WavFile.h"
#include "session/Texts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace {
using Marker = WaveformView::Marker;

// Times are shown to the millisecond: a loop found to the sample keeps its
// place when the dialog is opened again.
QString timeText(double seconds) {
    return SongTimeText(seconds, 3);
}

// The fixed width keeps the field from growing with the dialog or with what is typed in it. The
// object name lets the field be looked up among the dialog's children.
QLineEdit* timeField(const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(QStringLiteral("0:00.000"));
    // Room for "10:00.000" in any font, with the frame and the margins.
    const int width = field->fontMetrics().horizontalAdvance(QStringLiteral("00:00.0000")) +
                      2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 12;
    // The measured text has one digit more than the longest time the field is meant for, ten
    // characters against nine.
    field->setFixedWidth(width);
    return field;
}
} // namespace

// The order matters: buildLayout makes the widgets that bindControls, showEdit and the waveform
// readers use. The readers start last and hand their results to the window's thread as queued
// calls, so nothing they find arrives before the constructor has returned to the event loop.
SongEditDialog::SongEditDialog(const QString& song, const QString& track, const SongEdit& edit,
                               AudioService& audio, QWidget* parent)
    : QDialog(parent), m_song(song), m_track(track), m_audio(audio) {
    setWindowTitle(Texts::kEditSongTitle + QStringLiteral(" — ") + QFileInfo(song).fileName());
    buildLayout();
    // Wide enough that a column of the waveform is a second or less of a
    // four-minute song.
    // And never wider or taller than the screen it opens on, with its frame:
    // a Steam Deck's 1280x800 at 2x has 640x400 to give.
    QSize wanted = sizeHint().expandedTo(
        QSize(fontMetrics().horizontalAdvance(u'0') * 110, fontMetrics().height() * 26));
    // Each side takes the smaller of the two sizes. With 640x400 available, the frame's 16x40
    // leaves 624x360 for the dialog.
    if (const QScreen* shown = parent ? parent->screen() : screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() - ScreenFit::kFrame);
    // The layout's minimum is applied last, so it wins where it and the screen's bound conflict.
    resize(wanted.expandedTo(minimumSizeHint()));
    bindControls();
    showEdit(edit);
    readWaveform(m_song, true);
    if (m_track.isEmpty()) {
        // There is no track to read, so its reading counts as done from the start.
        m_trackRead = true;
        m_view->setCaptions(Texts::kReadingWaveform, Texts::kNoTrackWaveform);
    } else {
        readWaveform(m_track, false);
    }
}

// The workers use this object's members, so they must end before those go. The stop flag is set
// first because the workers poll it; joining without it would wait for whole songs to be decoded.
// Queued calls still pending for the dialog are dropped by Qt when the object is destroyed.
SongEditDialog::~SongEditDialog() {
    m_stop = true;
    m_audio.stop(); // it may be playing a file of the scratch folder
    // A thread that was never started is not joinable and is passed over. Destroying one that is
    // still joinable would terminate the program.
    for (std::thread* thread : {&m_songReader, &m_trackReader, &m_finder, &m_renderer})
        if (thread->joinable())
            thread->join();
}

// Makes the controls and lays them out. The values set here run none of the dialog's handlers,
// because bindControls connects them afterwards; only the OK and Cancel buttons are connected
// here.
void SongEditDialog::buildLayout() {
    m_view = new WaveformView(this);
    m_view->setObjectName(QStringLiteral("waveforms"));
    m_view->setCaptions(Texts::kReadingWaveform, Texts::kReadingWaveform);

    m_trim = new QCheckBox(Texts::kTrimBox, this);
    m_trim->setObjectName(QStringLiteral("trimBox"));
    m_trimStart = timeField(QStringLiteral("trimStart"), this);
    m_trimEnd = timeField(QStringLiteral("trimEnd"), this);
    const auto fade = [this](const QString& name) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setRange(0, SongEdit::kLongestFade);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        return box;
    };
    m_fadeIn = fade(QStringLiteral("fadeIn"));
    m_fadeOut = fade(QStringLiteral("fadeOut"));
    m_loop = new QCheckBox(Texts::kLoopBox, this);
    m_loop->setObjectName(QStringLiteral("loopBox"));
    m_loopStart = timeField(QStringLiteral("loopStart"), this);
    m_loopEnd = timeField(QStringLiteral("loopEnd"), this);
    m_crossfade = new QSpinBox(this);
    m_crossfade->setObjectName(QStringLiteral("crossfade"));
    // The box counts in milliseconds while SongEdit keeps seconds, so 0.05 s is shown as 50.
    m_crossfade->setRange(0, int(SongEdit::kLongestCrossfade * 1000));
    m_crossfade->setSingleStep(10);
    // Starts at the crossfade of a default SongEdit. It is rounded, since a plain cast would cut a
    // product just below a whole number down by one.
    m_crossfade->setValue(int(std::lround(SongEdit{}.crossfade * 1000)));

    auto* fields = new QGridLayout;
    fields->addWidget(m_trim, 0, 0);
    fields->addWidget(new QLabel(Texts::kStartLabel, this), 0, 1);
    fields->addWidget(m_trimStart, 0, 2);
    fields->addWidget(new QLabel(Texts::kEndLabel, this), 0, 3);
    fields->addWidget(m_trimEnd, 0, 4);
    fields->addWidget(new QLabel(Texts::kFadeInLabel, this), 0, 5);
    fields->addWidget(m_fadeIn, 0, 6);
    fields->addWidget(new QLabel(Texts::kFadeOutLabel, this), 0, 7);
    fields->addWidget(m_fadeOut, 0, 8);
    fields->addWidget(m_loop, 1, 0);
    fields->addWidget(new QLabel(Texts::kStartLabel, this), 1, 1);
    fields->addWidget(m_loopStart, 1, 2);
    fields->addWidget(new QLabel(Texts::kEndLabel, this), 1, 3);
    fields->addWidget(m_loopEnd, 1, 4);
    // The label spans columns 5 to 7, which puts the crossfade box in column 8, under the fade-out
    // box.
    fields->addWidget(new QLabel(Texts::kCrossfadeLabel, this), 1, 5, 1, 3, Qt::AlignRight);
    fields->addWidget(m_crossfade, 1, 8);
    // The empty tenth column takes the spare width, so the fields stay together on the left.
    fields->setColumnStretch(9, 1);

    const auto button = [this](const QString& text, const QString& name) {
        auto* made = new QPushButton(text, this);
        made->setObjectName(name);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a time
        // field could then press one of these instead of OK.
        made->setAutoDefault(false);
        return made;
    };
    m_findLoop = button(Texts::kFindLoopButton, QStringLiteral("findLoopButton"));
    m_audition = button(Texts::kAuditionButton, QStringLiteral("auditionButton"));
    m_seamAudition = button(Texts::kSeamAuditionButton, QStringLiteral("seamAuditionButton"));
    m_fill = button(Texts::kFillButton, QStringLiteral("fillButton"));
    // Fill and cut stay pressed: their checked state is the setting itself, and checkedEdit reads
    // it from there.
    m_fill->setCheckable(true);
    m_cut = button(Texts::kCutButton, QStringLiteral("cutButton"));
    m_cut->setCheckable(true);
    m_noEdit = button(Texts::kNoEditButton, QStringLiteral("noEditButton"));
    auto* actions = new QHBoxLayout;
    for (QPushButton* made : {m_findLoop, m_audition, m_seamAudition, m_fill, m_cut, m_noEdit})
        actions->addWidget(made);
    actions->addStretch(1);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SongEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SongEditDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(fields);
    layout->addLayout(actions);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
}

// Keeps the modes that exclude each other apart: trim and loop, loop and cut, fill and cut.
// Unticking one control from another's handler runs the unticked one's handler too, but with `on`
// false that only calls showModes, so the chain ends there. Trim may go with fill or cut, and loop
// with fill.
void SongEditDialog::bindControls() {
    connect(m_trim, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_loop->isChecked())
            m_loop->setChecked(false);
        // Only an empty start is given the whole song. Times entered earlier stay in the fields
        // while the box is off and are back in use when it is ticked again.
        if (on && m_trimStart->text().isEmpty()) {
            m_trimStart->setText(timeText(0));
            m_trimEnd->setText(timeText(m_songSeconds));
        }
        showModes();
    });
    connect(m_loop, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_trim->isChecked())
            m_trim->setChecked(false);
        // A loop replaces the cut to the track's length; the cut button's handler does the same
        // the other way round.
        if (on)
            m_cut->setChecked(false);
        if (on && m_loopStart->text().isEmpty()) {
            m_loopStart->setText(timeText(0));
            m_loopEnd->setText(timeText(m_songSeconds));
        }
        showModes();
    });
    // Filled or cut to the track's length: one or the other.
    connect(m_fill, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            m_cut->setChecked(false);
        showModes();
    });
    connect(m_cut, &QPushButton::toggled, this, [this](bool on) {
        if (on) {
            m_fill->setChecked(false);
            m_loop->setChecked(false);
        }
        showModes();
    });
    connect(m_view, &WaveformView::markerMoved, this, &SongEditDialog::markerMoved);
    for (const auto& [field, marker] :
         {std::pair{m_trimStart, Marker::TrimStart}, std::pair{m_trimEnd, Marker::TrimEnd},
          std::pair{m_loopStart, Marker::LoopStart}, std::pair{m_loopEnd, Marker::LoopEnd}}) {
        // editingFinished comes on Enter or when the field loses focus, so a half-typed time does
        // not move a marker. The captures are written as initialisers because a structured binding
        // cannot be captured by its name before C++20.
        connect(field, &QLineEdit::editingFinished, this,
                [this, field = field, marker = marker] { timeTyped(field, marker); });
    }
    connect(m_findLoop, &QPushButton::clicked, this, &SongEditDialog::findLoop);
    connect(m_audition, &QPushButton::clicked, this, [this] { audition(false); });
    connect(m_seamAudition, &QPushButton::clicked, this, [this] { audition(true); });
    connect(m_noEdit, &QPushButton::clicked, this, &SongEditDialog::clearEdit);
}

// Brings the fields' enabled state, the fades and the markers in line with the boxes and the time
// texts. It changes no box or button, so the handlers can call it freely without setting each
// other off, and calling it twice does no harm. Code that sets a time by setText has to move the
// marker itself or call this.
void SongEditDialog::showModes() {
    const bool trim = m_trim->isChecked();
    const bool loop = m_loop->isChecked();
    // Fades go with a cut, and not with a fill: what is repeated is the
    // song as it is.
    for (QWidget* field : {static_cast<QWidget*>(m_trimStart), static_cast<QWidget*>(m_trimEnd)})
        field->setEnabled(trim);
    for (QDoubleSpinBox* fade : {m_fadeIn, m_fadeOut}) {
        // checkedEdit reads the fades whenever the trim box is ticked, also with fill on. A fade
        // that is disabled is therefore set to 0, or it would be kept unseen. Its former value
        // does not come back when the fade is enabled again.
        fade->setEnabled(trim && !m_fill->isChecked());
        if (!fade->isEnabled())
            fade->setValue(0);
    }
    for (QWidget* field : {static_cast<QWidget*>(m_loopStart), static_cast<QWidget*>(m_loopEnd),
                           static_cast<QWidget*>(m_crossfade)})
        field->setEnabled(loop);
    m_seamAudition->setEnabled(loop);
    // Gives no time for a box that is off or for a text that does not parse, so the view gets a
    // marker only for a time in use.
    const auto shown = [](bool on, const QLineEdit* field) -> std::optional<double> {
        return on ? ParseSongTime(field->text()) : std::nullopt;
    };
    m_view->setMarker(Marker::TrimStart, shown(trim, m_trimStart));
    m_view->setMarker(Marker::TrimEnd, shown(trim, m_trimEnd));
    m_view->setMarker(Marker::LoopStart, shown(loop, m_loopStart));
    m_view->setMarker(Marker::LoopEnd, shown(loop, m_loopEnd));
}

// Puts an edit into the controls, replacing what they held. The time texts are set for both modes,
// and are left empty where the edit has nothing for them.
void SongEditDialog::showEdit(const SongEdit& edit) {
    // Blocked until the end of the method, so that ticking a box neither unticks the other nor
    // fills its empty fields with the whole song. The showModes call below does the part of their
    // handlers that is still needed.
    const QSignalBlocker trimBlocked(m_trim);
    const QSignalBlocker loopBlocked(m_loop);
    // The edit has no flag for trimming, so it is worked out from the values: a fade-out of 2 s
    // alone ticks the trim box, with a start of 0. An edit with a loop leaves the box unticked.
    const bool trimmed = edit.trimStart > 0 || edit.trimEnd || edit.fadeIn > 0 || edit.fadeOut > 0;
    m_trim->setChecked(trimmed && !edit.loop);
    m_trimStart->setText(trimmed ? timeText(edit.trimStart) : QString());
    m_trimEnd->setText(edit.trimEnd ? timeText(*edit.trimEnd)
                                    : (trimmed ? timeText(m_songSeconds) : QString()));
    m_fadeIn->setValue(edit.fadeIn);
    m_fadeOut->setValue(edit.fadeOut);
    m_loop->setChecked(bool(edit.loop));
    m_loopStart->setText(edit.loop ? timeText(edit.loop->first) : QString());
    m_loopEnd->setText(edit.loop ? timeText(edit.loop->second) : QString());
    m_crossfade->setValue(int(std::lround(edit.crossfade * 1000)));
    // Fill and cut are not blocked, so a change here runs their handlers and with them showModes.
    // The trim box has to be set by then, or showModes would zero the fades just filled in.
    m_fill->setChecked(edit.fill);
    m_cut->setChecked(edit.cutToTrack);
    showModes();
}

// Shows a default edit and leaves the dialog open: the song's kept edit is not touched from here.
// The status line is cleared since it may describe a loop that is gone.
void SongEditDialog::clearEdit() {
    showEdit(SongEdit{});
    m_status->clear();
}

// The fields hold the times that count, because checkedEdit parses their texts and not the
// markers. A dragged time therefore goes into its field first. setText does not emit
// editingFinished, so timeTyped does not run in turn.
void SongEditDialog::markerMoved(WaveformView::Marker marker, double seconds) {
    QLineEdit* field = marker == Marker::TrimStart   ? m_trimStart
                       : marker == Marker::TrimEnd   ? m_trimEnd
                       : marker == Marker::LoopStart ? m_loopStart
                                                     : m_loopEnd;
    field->setText(timeText(seconds));
    // The marker stands where the time shown says, to the millisecond.
    m_view->setMarker(marker, ParseSongTime(field->text()));
    // A loop moved by hand is no longer the one found, nor scored.
    if (marker == Marker::LoopStart || marker == Marker::LoopEnd)
        m_status->clear();
}

// A text that is no time leaves the marker where it was and raises no message here; checkedEdit
// refuses it on an audition or on OK.
void SongEditDialog::timeTyped(QLineEdit* field, WaveformView::Marker marker) {
    if (const std::optional<double> seconds = ParseSongTime(field->text()); seconds)
        m_view->setMarker(marker, *seconds);
}

// Assigning to a thread that is still joinable would terminate the program, so the earlier one is
// joined first. That wait is on the caller's thread, so a caller has to make sure the earlier work
// has ended or is about to.
void SongEditDialog::runBeside(std::thread& thread, std::function<void()> work) {
    if (thread.joinable())
        thread.join();
    thread = std::thread(std::move(work));
}

// Reads a waveform on its own thread, the song's or the track's, and shows it as it grows. The
// worker touches no widget: each result goes as a copy in a queued call to the window's thread, so
// the worker can go on filling its own waveform meanwhile.
void SongEditDialog::readWaveform(const QString& path, bool song) {
    runBeside(song ? m_songReader : m_trackReader, [this, path, song] {
        const auto show = [this, song](const Waveform& read, bool whole) {
            QMetaObject::invokeMethod(
                this,
                [this, read, song, whole] {
                    if (song) {
                        m_view->setSong(read);
                        m_songSeconds = read.seconds;
                        m_songRead = whole;
                    } else {
                        m_view->setTrack(read);
                        m_trackRead = whole;
                    }
                    // A partial waveform is only drawn; the caption with the length waits for the
                    // end of the reading.
                    if (!whole)
                        return;
                    const QString caption = (song ? Texts::kSongLane : Texts::kTrackLane) +
                                            QStringLiteral("  ") + SongTimeText(read.seconds);
                    if (song)
                        m_view->setSongCaption(caption);
                    else
                        m_view->setTrackCaption(caption);
                },
                Qt::QueuedConnection);
        };
        Waveform waveform;
        const Result read = ReadWaveform(
            path, waveform,
            [&](const Waveform& soFar) {
                // Both callbacks return false once the dialog is closing, which tells the reading
                // to give up.
                show(soFar, false);
                return !m_stop;
            },
            [this] { return !m_stop; });
        if (m_stop)
            return;
        // Sent after a failed reading too, with whatever was read, so the lane does not stay
        // marked as being read. The reason follows in the status line.
        show(waveform, true);
        // The song's digest, for keeping its edit by its bytes.
        QString sha256;
        // Taken after the waveform has been sent, so hashing does not delay the picture. If the
        // song cannot be read or hashed, the digest stays as it was.
        if (song && read.ok() && Sha256OfFile(path, sha256, [this] { return !m_stop; }).ok())
            QMetaObject::invokeMethod(
                this, [this, sha256] { m_songDigest = sha256; }, Qt::QueuedConnection);
        if (!read.ok())
            QMetaObject::invokeMethod(
                this, [this, read] { m_status->setText(Texts::reason(read)); },
                Qt::QueuedConnection);
    });
}

// Searches the song for a loop in the background. m_finding is read and changed on the window's
// thread alone, here and in the queued call. While it is set a further request is ignored, since
// runBeside would otherwise hold the window until the running search ended.
void SongEditDialog::findLoop() {
    if (m_finding)
        return;
    m_finding = true;
    m_findLoop->setEnabled(false);
    m_status->setText(Texts::kFindingLoop);
    runBeside(m_finder, [this] {
        FoundLoop loop;
        const Result found = FindSongLoop(m_song, loop, [this] { return !m_stop; });
        // The dialog is being destroyed and waits for this thread, so there is nobody to report
        // to.
        if (m_stop)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, found, loop] {
                // Reset before the result is looked at, so the button works again after a failed
                // search as well.
                m_finding = false;
                m_findLoop->setEnabled(true);
                if (!found.ok()) {
                    m_status->setText(Texts::reason(found));
                    return;
                }
                showFoundLoop(loop);
            },
            Qt::QueuedConnection);
    });
}

// The box is ticked first because its handler unticks trim and cut, and fills empty fields with
// the whole song; the found times then replace those. Setting the texts moves no marker, so
// showModes is called for that, and the status is written last.
void SongEditDialog::showFoundLoop(const FoundLoop& loop) {
    m_loop->setChecked(true);
    m_loopStart->setText(timeText(loop.start));
    m_loopEnd->setText(timeText(loop.end));
    showModes();
    m_status->setText(Texts::foundLoopText(loop.start, loop.end, loop.score));
}

// Plays the edit as the controls have it now, confirmed or not: either the song's beginning or the
// place where the loop joins. Controls that checkedEdit refuses are reported and nothing is
// rendered.
void SongEditDialog::audition(bool seam) {
    QString why;
    const std::optional<SongEdit> edit = checkedEdit(why);
    if (!edit) {
        QMessageBox::warning(this, Texts::kRefusalTitle, why);
        return;
    }
    if (seam && !edit->loop) {
        QMessageBox::warning(this, Texts::kRefusalTitle, Texts::kSeamNeedsLoop);
        return;
    }
    // The new piece may be written to the very file that is playing, since each kind of audition
    // has one fixed name.
    m_audio.stop();
    const QString file =
        m_scratch.filePath(seam ? QStringLiteral("seam.wav") : QStringLiteral("beginning.wav"));
    // A click while the last piece is still rendered stops that one: the
    // wait for it is a block of decoding, not the piece.
    const int asked = ++m_auditions;
    // The count has gone up before runBeside joins the earlier renderer, so that one is already
    // giving up. The worker gets a copy of the edit, and changes in the controls meanwhile do not
    // reach it.
    runBeside(m_renderer, [this, edit = *edit, seam, file, asked] {
        std::vector<float> samples;
        // After a second click the count is 2 while the first piece still holds 1, so the first
        // stops at its next check.
        const auto keepGoing = [this, asked] { return !m_stop && m_auditions == asked; };
        // Half a minute from the start is enough to hear the cut and the fade.
        const Result rendered = seam
                                    ? SongAudition::seam(m_song, edit, samples, keepGoing)
                                    : SongAudition::beginning(m_song, edit, 30, samples, keepGoing);
        // A piece that was replaced writes no file and reports nothing.
        if (!keepGoing())
            return;
        // Nothing is written unless the rendering succeeded and the scratch folder could be made.
        const bool written =
            rendered.ok() && m_scratch.isValid() &&
            WriteWavFile(file, samples, SongAudition::kRate, SongAudition::kChannels);
        QMetaObject::invokeMethod(
            this,
            [this, rendered, written, file] {
                // Asked first, because a failed rendering also leaves `written` false and would be
                // reported as an unwritable file.
                if (!rendered.ok())
                    m_status->setText(Texts::reason(rendered));
                else if (!written)
                    m_status->setText(Texts::reason({Failure::TemporaryUnwritable, {}, file}));
                else
                    m_audio.play(file, 1);
            },
            Qt::QueuedConnection);
    });
}

// Reads a start and an end from their fields. A refusal returns nothing and puts its reason in
// `why`; the start is checked first, so only the first problem found is told. `what` goes before
// the field's label to name the field in the message.
std::optional<std::pair<double, double>>
SongEditDialog::checkedSpan(const QLineEdit* start, const QLineEdit* end, const QString& what,
                            const QString& tooShort, QString& why) const {
    std::pair<double, double> span;
    for (const auto& [field, label, seconds] : {std::tuple{start, Texts::kStartLabel, &span.first},
                                                std::tuple{end, Texts::kEndLabel, &span.second}}) {
        const std::optional<double> read = ParseSongTime(field->text());
        if (!read) {
            why = Texts::badEditTime(what + label, field->text());
            return std::nullopt;
        }
        // Fields hold milliseconds, so a time may pass the real end by a fraction of one: for a
        // song of 183.4567 s, 183.457 is accepted and 183.459 refused. A length of 0 means it is
        // not known yet, and the check is left out.
        if (m_songSeconds > 0 && *read > m_songSeconds + 0.001) {
            why = Texts::kPastSongEnd;
            return std::nullopt;
        }
        *seconds = *read;
    }
    // An end at or before the start gives zero or less, so it is refused here too. Loops are held
    // to the same shortest length as trims.
    if (span.second - span.first < SongEdit::kShortestTrim) {
        why = tooShort;
        return std::nullopt;
    }
    return span;
}

// Builds the edit from the controls, or returns nothing with the reason in `why`. Fields of a box
// that is not ticked are not parsed, so a bad time left in them refuses nothing.
std::optional<SongEdit> SongEditDialog::checkedEdit(QString& why) const {
    SongEdit edit;
    if (m_trim->isChecked()) {
        const auto span =
            checkedSpan(m_trimStart, m_trimEnd, Texts::kTrimBox, Texts::kTrimTooShort, why);
        if (!span)
            return std::nullopt;
        // An end within a millisecond of the song's length counts as the song's end: for 183.4567
        // s, 183.456 sets no trimEnd and 183.4 does.
        edit.trimStart = span->first;
        // To the song's end is no cut at its end.
        if (m_songSeconds <= 0 || span->second < m_songSeconds - 0.001)
            edit.trimEnd = span->second;
        edit.fadeIn = m_fadeIn->value();
        edit.fadeOut = m_fadeOut->value();
    }
    if (m_loop->isChecked()) {
        const auto span =
            checkedSpan(m_loopStart, m_loopEnd, Texts::kLoopBox, Texts::kLoopTooShort, why);
        if (!span)
            return std::nullopt;
        edit.loop = span;
        // Back from milliseconds to seconds, 50 becoming 0.05. Without a loop the edit keeps its
        // default crossfade.
        edit.crossfade = m_crossfade->value() / 1000.0;
    }
    // Fill and cut do not depend on the boxes, so an edit can consist of one of them alone.
    edit.fill = m_fill->isChecked();
    edit.cutToTrack = m_cut->isChecked();
    return edit;
}

// Gives a default edit when the controls are refused, and drops the reason. accept lets no refused
// controls through, so this matters to a caller that asks while the dialog is still open.
SongEdit SongEditDialog::edit() const {
    QString why;
    return checkedEdit(why).value_or(SongEdit{});
}

// OK closes the dialog only when the controls make an edit. Otherwise the reason is shown and the
// dialog stays open with its fields as typed. Cancel goes to reject and checks nothing.
void SongEditDialog::accept() {
    QString why;
    if (!checkedEdit(why)) {
        QMessageBox::warning(this, Texts::kRefusalTitle, why);
        return;
    }
    QDialog::accept();
}
