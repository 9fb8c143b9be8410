#pragma once

struct WorkflowContext;

// Click on "加入MP3到列表": asks for a folder and appends the full path of each of
// its MP3 files to the MP3 list.
void AddMp3sToList(const WorkflowContext& context);
