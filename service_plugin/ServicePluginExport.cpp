// Anchors the plug-in's target; its classes and entry function live in their own files.
#include "service_plugin/ServicePluginExport.h"
