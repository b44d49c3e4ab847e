#pragma once

// Helpers called by the grammar actions for declarations.
