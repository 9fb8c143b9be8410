#pragma once

struct GlobalTexts;
class AudioService;
class FileCopyService;
class FileService;
class UserInterfaceService;
class WindowControls;

// The services a running program hands to its handlers.
struct Services {
    UserInterfaceService& ui;
    FileService& files;
    AudioService& audio;
    FileCopyService& copier;
};

// Everything a handler works on: the shared texts, the window's controls and
// the services.
struct WorkflowContext {
    GlobalTexts& globals;
    WindowControls& controls;
    Services services;
};
