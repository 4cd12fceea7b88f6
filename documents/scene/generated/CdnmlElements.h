// generated, do not edit: documents/scene/generate_elements.py

// Every element class of the scene document.
#pragma once

#include "documents/scene/generated/CdnmlValues.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "documents/scene/generated/CdnmlShots.h"
#include "documents/scene/generated/CdnmlLocators.h"
#include "documents/scene/generated/CdnmlTransformComponents.h"
#include "documents/scene/generated/CdnmlMeshComponents.h"
#include "documents/scene/generated/CdnmlCameraInfos.h"
#include "documents/scene/generated/CdnmlMarkers.h"
#include "documents/scene/generated/CdnmlMosaics.h"
#include "documents/scene/generated/CdnmlProjects.h"
