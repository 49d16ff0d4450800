// Loading the plugin runs the report.
#include "spy_tls_plugin.h"
#include "spy_report.h"
