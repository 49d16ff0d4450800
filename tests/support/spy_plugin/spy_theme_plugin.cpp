// Loading the plugin runs the report.
#include "spy_theme_plugin.h"
#include "spy_report.h"
