#pragma once

struct WorkflowContext;
class UserInterfaceService;

// Click on "打开": asks for the game's installation folder, accepts it only when
// it holds the game's executable, and lists the game's music tracks.
void ChooseGameFolder(const WorkflowContext& context);

// Tells the user once, after a listing, how many matching files could not be
// listed because their names are not UTF-8.
void ReportUnlistableNames(UserInterfaceService& ui, int count);
