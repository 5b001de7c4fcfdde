// Reading the project model from the project document and writing it back.
#pragma once

#include "project/Project.h"

struct ProjectRecords {
    ProjectGeneral general;
    ProjectConnection connection;
    ProjectCPU cpu;
    ProjectFlash flash;
    ProjectProduction production;
};

// All sub-records from the open document, with the reading rules applied
// (ranges, defaults, old keys, action, device and MCU names). The caller
// normalises them by storing.
ProjectRecords PROJECTFILE_Read();
// Regenerates the open document from the model: every key, in the file's order.
void PROJECTFILE_Write(const ProjectRecords& records);
