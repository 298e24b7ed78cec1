// The marlinq program entry.
#include "shell/startup.h"

int main(int argc, char** argv) { return mq::shell::RunProgram(argc, argv); }
