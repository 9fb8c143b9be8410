// Runs one safe copy in a process of its own, so a test can limit its file
// size or kill it in mid-copy.
//   copy_child SOURCE TARGET          copy, print the failure number, exit 0 on success
//   copy_child SOURCE TARGET --hang   copy the first chunk, print "copying", then wait to be killed
#include "platform/SafeFileCopier.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const bool hang = argc > 3 && std::strcmp(argv[3], "--hang") == 0;
    SafeFileCopier copier;
    const CopyResult result =
        copier.copyReplacing(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                             [hang](std::int64_t, std::int64_t copied) {
                                 if (hang && copied > 0) {
                                     std::puts("copying");
                                     std::fflush(stdout);
                                     for (;;)
                                         ::pause();
                                 }
                                 return kProgressContinue;
                             });
    std::printf("%d\n", static_cast<int>(result.failure));
    return result.succeeded() ? 0 : 1;
}
