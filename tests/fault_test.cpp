// Placeholder until the fault runs are written.
