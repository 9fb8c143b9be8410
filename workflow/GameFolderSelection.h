#pragma once

struct WorkflowContext;

// Click on "打开": asks for the game's installation folder, accepts it only when
// it holds the game's executable, and lists the game's music tracks.
void ChooseGameFolder(const WorkflowContext& context);
