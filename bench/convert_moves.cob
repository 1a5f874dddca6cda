      * The peer of bench_convert_moves: the moves between COMP-3,
      * COMP-2 and binary fields that bench_convert_moves makes
      * through the conversion entries. Arguments: passes, rows, the
      * input file of rows, the output file for the rows after the
      * moves, and a mask of four characters ("1": the move runs).
      * Each pass makes every chosen move on every row; the rows are
      * written back after the last pass.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. CONVERT-MOVES.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO IN-NAME
               ORGANIZATION IS SEQUENTIAL.
           SELECT OUT-FILE ASSIGN TO OUT-NAME
               ORGANIZATION IS SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD IN-FILE.
       01 IN-REC PIC X(38).
       FD OUT-FILE.
       01 OUT-REC PIC X(38).
       WORKING-STORAGE SECTION.
       01 IN-NAME PIC X(256).
       01 OUT-NAME PIC X(256).
       01 ARG PIC X(32).
       01 MASK PIC X(4).
       01 PASSES PIC S9(9) COMP-5.
       01 ROWS PIC S9(9) COMP-5.
       01 P PIC S9(9) COMP-5.
       01 J PIC S9(9) COMP-5.
      * One row: FIXED DECIMAL(15,2), FLOAT long, FIXED DECIMAL(15,2),
      * FIXED DECIMAL(9), FIXED BINARY(31), FIXED DECIMAL(9).
       01 T.
          05 ROW OCCURS 4096 TIMES.
             10 A PIC S9(13)V99 COMP-3.
             10 F COMP-2.
             10 B PIC S9(13)V99 COMP-3.
             10 C PIC S9(9) COMP-3.
             10 N PIC S9(9) COMP-5.
             10 D PIC S9(9) COMP-3.
       PROCEDURE DIVISION.
           ACCEPT ARG FROM ARGUMENT-VALUE
           COMPUTE PASSES = FUNCTION NUMVAL(ARG)
           ACCEPT ARG FROM ARGUMENT-VALUE
           COMPUTE ROWS = FUNCTION NUMVAL(ARG)
           ACCEPT IN-NAME FROM ARGUMENT-VALUE
           ACCEPT OUT-NAME FROM ARGUMENT-VALUE
           ACCEPT MASK FROM ARGUMENT-VALUE
           OPEN INPUT IN-FILE
           PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
              READ IN-FILE INTO ROW(J)
           END-PERFORM
           CLOSE IN-FILE
           PERFORM VARYING P FROM 1 BY 1 UNTIL P > PASSES
              PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
                 PERFORM ONE-ROW
              END-PERFORM
           END-PERFORM
           OPEN OUTPUT OUT-FILE
           PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
              WRITE OUT-REC FROM ROW(J)
           END-PERFORM
           CLOSE OUT-FILE
           STOP RUN.
       ONE-ROW.
           IF MASK(1:1) = "1"
              MOVE A(J) TO F(J)
           END-IF
           IF MASK(2:1) = "1"
              MOVE F(J) TO B(J)
           END-IF
           IF MASK(3:1) = "1"
              MOVE C(J) TO N(J)
           END-IF
           IF MASK(4:1) = "1"
              MOVE N(J) TO D(J)
           END-IF.
