#include "ui/pages/instance_bridge.h"
