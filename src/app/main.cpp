#include "app/primary_entry.h"

int main(int argc, char** argv) {
    return korva::app::primary_main(argc, argv);
}
