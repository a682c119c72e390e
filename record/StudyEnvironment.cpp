/*
 * Keeps one shared environment, built on the first call.
 */
#include "record/StudyEnvironment.h"

StudyEnvironment& TheStudyEnvironment() {
    static StudyEnvironment environment;
    return environment;
}
