      * The peer of bench_picture_edit: MOVE of FIXED DECIMAL(9,2)
      * values (COMP-3) to the numeric-edited pictures $$$,$$9.99CR
      * and -----9.99, the pictures that the benchmark edits through
      * the PL/I library's picture '$$$,$$9V.99CR' and '-----9V.99'.
      * Arguments: passes, rows, the input file of rows, the output
      * file for the rows with their edited fields, and a mask of two
      * characters ("1": the picture is edited). Each pass edits every
      * row; the rows are written back after the last pass.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. PICTURE-EDIT.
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
       01 IN-REC PIC X(26).
       FD OUT-FILE.
       01 OUT-REC PIC X(26).
       WORKING-STORAGE SECTION.
       01 IN-NAME PIC X(256).
       01 OUT-NAME PIC X(256).
       01 ARG PIC X(32).
       01 MASK PIC X(2).
       01 PASSES PIC S9(9) COMP-5.
       01 ROWS PIC S9(9) COMP-5.
       01 P PIC S9(9) COMP-5.
       01 J PIC S9(9) COMP-5.
       01 T.
          05 ROW OCCURS 8192 TIMES.
             10 A PIC S9(7)V99 COMP-3.
             10 E1 PIC $$$,$$9.99CR.
             10 E2 PIC -----9.99.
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
              IF MASK(1:1) = "1"
                 PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
                    MOVE A(J) TO E1(J)
                 END-PERFORM
              END-IF
              IF MASK(2:1) = "1"
                 PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
                    MOVE A(J) TO E2(J)
                 END-PERFORM
              END-IF
           END-PERFORM
           OPEN OUTPUT OUT-FILE
           PERFORM VARYING J FROM 1 BY 1 UNTIL J > ROWS
              WRITE OUT-REC FROM ROW(J)
           END-PERFORM
           CLOSE OUT-FILE
           STOP RUN.
