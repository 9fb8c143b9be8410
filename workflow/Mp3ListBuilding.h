// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

struct AudioFileFacts;
struct WorkflowContext;

// Click on "加入MP3到列表": asks for a folder and appends the full path of each of
// its MP3 files to the MP3 list.
void AddMp3sToList(const WorkflowContext& context);

// A listed MP3 described for its tooltip: length, bitrate and, when tagged,
// title and artist.
QString DescribeMp3(const AudioFileFacts& facts);
