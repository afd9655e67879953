#include "entry/primary_entry.h"

int main(int argc, char** argv) {
    return korva::entry::primary_main(argc, argv);
}
